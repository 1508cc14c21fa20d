import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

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
        // The Markdown editor, with the editor core only it uses, is the asset loaded on first
        // use; the languages of fenced code stay in chunks loaded when a block names one.
        chunkFileNames: (chunk) =>
          chunk.name === "MarkdownEditor" ? "assets/markdown-editor-[hash].js" : "assets/[name]-[hash].js",
      },
    },
  },
});
