import { defineConfig } from 'vite';

// The test build's unattended-run driver: a second entry of the page, one module of its own in
// its own folder, which only the test build embeds. The page loads it by this fixed name once
// the shell asks for a run, and hands it the page's command door and look.
export default defineConfig({
  logLevel: 'warn',
  build: {
    outDir: 'dist-harness',
    emptyOutDir: true,
    target: 'es2022',
    minify: true,
    reportCompressedSize: false,
    lib: {
      entry: 'src/harness/harness.ts',
      formats: ['es'],
      fileName: () => 'harness.js',
    },
  },
});
