/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // The browser tests run several `vite preview` at once, each with a cache folder of its own.
  cacheDir: process.env.TESSALOOM_VITE_CACHE_DIR || undefined,
  build: {
    // The page is served from the executable's embedded table, never over a network, so one
    // script and one style sheet are what we want; only the shell-event module stays apart.
    chunkSizeWarningLimit: 2000,
    assetsInlineLimit: 0,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    // Rendering the whole frame in jsdom takes seconds on a busy machine; a slow run is not a fault.
    testTimeout: 30000,
  },
});
