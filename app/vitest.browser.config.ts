import { defineConfig } from 'vitest/config';

// Page tests in a real browser. The files share one browser (each test with a fresh context) and
// run two at a time: a test spends most of its time waiting for the browser to draw, so a second
// file keeps two cores busy without crowding them. Every wait has a limit.
export default defineConfig({
  test: {
    include: ['tests/browser/**/*.test.ts'],
    globalSetup: ['tests/browser/global-setup.ts'],
    environment: 'node',
    fileParallelism: true,
    maxWorkers: 2,
    testTimeout: 60_000,
    hookTimeout: 90_000,
    teardownTimeout: 20_000,
    // A busy machine can take seconds to settle a screen after a click.
    expect: { poll: { timeout: 10_000 } },
  },
});
