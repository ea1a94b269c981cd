import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import { fontPreloadPlugin } from './build/font-preload.ts';
import { licencesPlugin } from './build/licences.ts';

const appDir = fileURLToPath(new URL('.', import.meta.url));

// The window serves these files from a table built into the program under a strict policy:
// relative addresses, no inline script or style, and no preload helper that fetches on its own.
export default defineConfig({
  base: './',
  plugins: [licencesPlugin(appDir), fontPreloadPlugin()],
  oxc: { jsx: { runtime: 'automatic' } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    target: 'es2022',
    reportCompressedSize: false,
    // Vite warns of a chunk over 500 kB as slow to download. The program loads its page from
    // memory, and the one chunk near that size is the third-party licences text (data, loaded
    // only when its screen opens), so the limit is set where a chunk would cost this page time.
    chunkSizeWarningLimit: 1000,
    rollupOptions: {
      output: {
        // The one style sheet is named after the page, like the script.
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
});
