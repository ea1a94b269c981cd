// Builds the page and the test build's driver if they aren't built yet, and the gallery of shared
// components (a test-only page that is never part of the program); starts the one browser every
// test file connects to, which saves a browser start per file.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import type { TestProject } from 'vitest/node';
import { APP_DIR, DIST, HARNESS_DIST, LAUNCH_OPTIONS } from './harness';

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const vite = join(APP_DIR, 'node_modules', '.bin', 'vite');
  if (!existsSync(join(DIST, 'index.html'))) execFileSync(vite, ['build'], { cwd: APP_DIR, stdio: 'inherit' });
  if (!existsSync(join(HARNESS_DIST, 'harness.js'))) {
    execFileSync(vite, ['build', '--config', 'vite.harness.config.ts'], { cwd: APP_DIR, stdio: 'inherit' });
  }
  execFileSync(vite, ['build', '--config', 'tests/browser/gallery/vite.config.ts', '--logLevel', 'warn'], {
    cwd: APP_DIR,
    stdio: 'inherit',
  });
  const server = await chromium.launchServer(LAUNCH_OPTIONS);
  project.provide('browserEndpoint', server.wsEndpoint());
  return async () => {
    await server.close();
  };
}
