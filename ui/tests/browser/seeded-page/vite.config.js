import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { defineConfig } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));

// The seeded test page of the screens' browser tests, built beside them and never into the program's own dist/.
export default defineConfig({
  root: here,
  base: './',
  publicDir: path.resolve(here, '../../../public'),
  esbuild: { jsx: 'automatic' },
  css: { postcss: path.resolve(here, '../../..') },
  build: { outDir: path.resolve(here, 'dist'), emptyOutDir: true, assetsInlineLimit: 0 },
  logLevel: 'warn',
});
