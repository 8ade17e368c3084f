import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The baseline page: React and nothing else, built like the product page.
export default defineConfig({ plugins: [react()], base: "./", logLevel: "error" });
