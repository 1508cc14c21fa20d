import { defineConfig } from "vitest/config";

// Unit tests of the interface's own logic; the views are tested in a real browser instead.
export default defineConfig({
  test: {
    include: ["tests/unit/**/*.test.ts"],
    environment: "node",
  },
});
