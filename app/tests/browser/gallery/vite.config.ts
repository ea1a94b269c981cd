import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import { licencesPlugin } from '../../../build/licences.ts';

const appDir = fileURLToPath(new URL('../../..', import.meta.url));

// The gallery is built like the page (same policy-friendly settings) into the test results.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: './',
  plugins: [licencesPlugin(appDir)],
  oxc: { jsx: { runtime: 'automatic' } },
  logLevel: 'warn',
  build: {
    outDir: `${appDir}/test-results/gallery-dist`,
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'es2022',
    chunkSizeWarningLimit: 5000,
  },
});
