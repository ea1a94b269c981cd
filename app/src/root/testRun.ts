// A test build's unattended run: the self-test, the restore test or the screenshots of every
// screen, started once per page load. The shell decides: `selftest` answers null in the program,
// and the page stops there. In a test build the page loads the run's driver, a script of its own
// that only the test build's window serves, and hands it the page's own command door and look, so
// the run and the screens share one of each.
import { callCommand, listenTo } from '../client';
import { setLookOverride } from '../look';
import type { FileObject } from '../wire';

/** What the driver gets from the page. */
export interface HarnessPage {
  callCommand: typeof callCommand;
  listenTo: typeof listenTo;
  setLookOverride: typeof setLookOverride;
}

/** The driver's entry. */
export interface Harness {
  runHarness(files: FileObject[], page: HarnessPage): Promise<void>;
}

/** The driver's file beside the page, which only a test build serves. */
export const HARNESS_SCRIPT = 'harness.js';

const loadHarness = () =>
  import(/* @vite-ignore */ new URL(HARNESS_SCRIPT, document.baseURI).href) as Promise<Harness>;

let started = false;

/** Asks the shell for a run and makes it; `load` fetches the driver. */
export async function startTestRun(load: () => Promise<Harness> = loadHarness): Promise<void> {
  if (started) return;
  started = true;
  const files = await callCommand<FileObject[] | null | false>('selftest');
  if (files === null || files === false) return;
  const harness = await load();
  await harness.runHarness(files, { callCommand, listenTo, setLookOverride });
}
