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
  },
});
