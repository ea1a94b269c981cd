import { defineConfig } from 'vitest/config';

// Page tests in a real browser. The files share one browser (each with fresh contexts) and run
// one at a time to stay light on a busy machine; every wait has a limit.
export default defineConfig({
  test: {
    include: ['tests/browser/**/*.test.ts'],
    globalSetup: ['tests/browser/global-setup.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 90_000,
    teardownTimeout: 20_000,
    // A busy machine can take seconds to settle a screen after a click.
    expect: { poll: { timeout: 10_000 } },
  },
});
