import { defineConfig } from 'vite';

// The build output is embedded into the program as it stands (config/asset_gen reads dist/): relative addresses,
// one module script and one stylesheet named main-<tag>, and no file fetched from anywhere else.
export default defineConfig({
  base: './',
  // JSX through esbuild's automatic runtime: no React plugin needed for a build without hot reload.
  esbuild: { jsx: 'automatic' },
  server: { port: 1430, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    cssCodeSplit: false,
    // Fonts and images stay files of their own, so every asset is a row of the table.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: 'assets/main-[hash:8].js',
        chunkFileNames: 'assets/[name]-[hash:8].js',
        assetFileNames: (asset) => {
          const names = asset.names ?? [asset.name ?? ''];
          return names.some((name) => name.endsWith('.css')) ? 'assets/main-[hash:8].css' : 'assets/[name]-[hash:8][extname]';
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['**/*.test.{js,jsx}'],
    exclude: ['node_modules/**', 'dist/**', 'tests/browser/**'],
    setupFiles: ['./tests/unit/setup.js'],
  },
});
