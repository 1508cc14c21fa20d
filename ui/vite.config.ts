import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

const kLazyModules: Record<string, string> = { MarkdownEditor: "markdown-editor", PdfView: "pdf-view" };

// The program serves the built files from its own asset scheme, so every path is relative.
export default defineConfig({
  base: "./",
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2048,
    rollupOptions: {
      output: {
        // The Markdown editor, with the editor core only it uses, and the PDF view, with the
        // rendering library, are the assets loaded on first use; the languages of fenced code
        // stay in chunks loaded when a block names one.
        chunkFileNames: (chunk) => `assets/${kLazyModules[chunk.name] ?? chunk.name}-[hash].js`,
      },
    },
  },
});
