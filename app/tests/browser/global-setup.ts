// Builds the page and the test build's driver if they aren't built yet, and the gallery of shared components (a test-only
// page that is never part of the program).
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { APP_DIR, DIST, HARNESS_DIST } from './harness';

export default function setup(): void {
  const vite = join(APP_DIR, 'node_modules', '.bin', 'vite');
  if (!existsSync(join(DIST, 'index.html'))) execFileSync(vite, ['build'], { cwd: APP_DIR, stdio: 'inherit' });
  if (!existsSync(join(HARNESS_DIST, 'harness.js'))) {
    execFileSync(vite, ['build', '--config', 'vite.harness.config.ts'], { cwd: APP_DIR, stdio: 'inherit' });
  }
  execFileSync(vite, ['build', '--config', 'tests/browser/gallery/vite.config.ts', '--logLevel', 'warn'], {
    cwd: APP_DIR,
    stdio: 'inherit',
  });
}
