// Bringing statement files in: one file after another, one message line per file.
import { readDroppedFile, takeDroppedFiles, type DroppedRead } from '../bridge';
import { vaultApi } from '../client';
import { fileToBase64 } from '../formats/base64';
import type { Summary } from '../wire';

export interface ImportMessage {
  /** Unique among every message of this page: what a message's offer and its state are tied to. */
  key: number;
  ok: boolean;
  text: string;
  /** Kept only for a file the readers couldn't read, for the layout-report offer. */
  file?: { name: string; b64: string };
}

export function checkWords(check: Summary['check'] | string): string {
  if (check === 'reconciles') return 'checked to the cent';
  if (check === 'gap') return "doesn't add up";
  return 'needs its balances';
}

/** The line for a file the service took: "x.csv: 2 statements, checked to the cent; …". */
export function importedText(name: string, found: Summary[]): string {
  const n = found.length;
  return `${name}: ${n} statement${n > 1 ? 's' : ''}, ${found.map((s) => checkWords(s.check)).join('; ')}.`;
}

/**
 * The largest file the page reads. It holds a file three times over on its way to the shell (its
 * bytes, their Base64 text and the message that carries it), and a statement is a few megabytes
 * at most: a file past this is refused before it is read. The window refuses a dropped file past
 * the same limit as it reads it (app/desktop/window/file_drops.h).
 */
export const MAX_FILE_BYTES = 200_000_000;

// The dropped or chosen items that were folders: the browser hands them on as files that can't be
// read.
const folders = new WeakSet<File>();
// The items chosen in the file field, which offers only these extensions.
const picked = new WeakSet<File>();
export const PICKER_ACCEPT = '.pdf,.csv,.ofx,.qfx,.qbo';

// Messages of later runs never take an earlier message's key, so nothing kept for one file's
// message (its layout report) can show under another's.
let lastKey = 0;

/** A drop's files in order, each folder among them noted as one. Call it during the drop. */
export function droppedFiles(data: DataTransfer): File[] {
  const files: File[] = [];
  for (let i = 0; i < data.items.length; i++) {
    const item = data.items[i];
    const file = item.kind === 'file' ? item.getAsFile() : null;
    if (!file) continue;
    if (item.webkitGetAsEntry?.()?.isDirectory) folders.add(file);
    files.push(file);
  }
  return files;
}

/**
 * The field's files in order, each folder among them noted as one. Call it before the field is
 * emptied. A browser that gives the field's entries says which items are folders; one that gives
 * none (and fails to read a folder as it fails a file that was removed) is answered when the item
 * is read (see `readFailure`).
 */
export function pickedFiles(input: HTMLInputElement): File[] {
  const files = [...(input.files ?? [])];
  const entries = input.webkitEntries ?? [];
  files.forEach((file, i) => {
    picked.add(file);
    if (entries.length === files.length && entries[i].isDirectory) folders.add(file);
  });
  return files;
}

/** A file dropped on the window or chosen in its file dialog, which the window reads for the page (once). */
export interface WindowFile {
  name: string;
  read: () => Promise<DroppedRead>;
}

function isWindowFile(f: File | WindowFile): f is WindowFile {
  return typeof (f as Partial<WindowFile>).read === 'function';
}

/** The files of a drop on the window or a choice in its file dialog, in order; the page's from now on. */
export async function windowDropFiles(drop: number): Promise<WindowFile[]> {
  const names = await takeDroppedFiles(drop);
  return names.map((name, index) => ({ name, read: () => readDroppedFile(drop, index) }));
}

const folderText = (name: string) => `${name}: this is a folder, not a statement. Choose or drop the files in it instead.`;
const tooLargeText = (name: string) => `${name}: the file is too large to be a statement (over 200 MB).`;
const goneText = (name: string) => `${name}: the file isn't there any more.`;
const unreadableText = (name: string) =>
  `${name}: the file couldn't be read. It may have changed since you chose it, or you may not have permission to read it.`;

/** Why the window couldn't read a dropped or chosen file, in the words for a file the page couldn't read. */
function windowReadFailure(name: string, problem: string): string {
  if (problem === 'folder') return folderText(name);
  if (problem === 'too_large') return tooLargeText(name);
  if (problem === 'missing') return goneText(name);
  return unreadableText(name);
}

function hasPickerExtension(name: string): boolean {
  const dot = name.lastIndexOf('.');
  return dot > 0 && PICKER_ACCEPT.split(',').includes(name.slice(dot).toLowerCase());
}

/** Why the page couldn't read a file, in Corvelle's words: the browser's own text never shows. */
export function readFailure(name: string, err: unknown, fromPicker = false): string {
  const kind = err instanceof DOMException ? err.name : '';
  // The picker offers only statement files: an item of its choice without their extensions that
  // can't be found is a folder (browsers fail to read one as if it were missing).
  if (kind === 'NotFoundError' && fromPicker && !hasPickerExtension(name)) return folderText(name);
  if (kind === 'NotFoundError') return goneText(name);
  return unreadableText(name);
}

/** A file's content as base64, or the line that says why it couldn't be read. */
async function readContent(file: File | WindowFile, size: number): Promise<{ b64: string } | { failed: string }> {
  if (isWindowFile(file)) {
    try {
      const got = await file.read();
      return 'b64' in got ? got : { failed: windowReadFailure(file.name, got.problem) };
    } catch {
      return { failed: unreadableText(file.name) };
    }
  }
  if (folders.has(file)) return { failed: folderText(file.name) };
  if (size > MAX_FILE_BYTES) return { failed: tooLargeText(file.name) };
  try {
    return { b64: await fileToBase64(file) };
  } catch (err) {
    // The page itself couldn't read the file: say so on its line and go on.
    return { failed: readFailure(file.name, err, picked.has(file)) };
  }
}

/** Imports the files in order and answers their messages; a failure doesn't stop the run. */
export async function importFiles(files: (File | WindowFile)[]): Promise<ImportMessage[]> {
  // Every size is taken at once, while the files are as they were chosen: a browser that looks
  // at a file only when asked would otherwise see one removed since as an empty file. (The window
  // looks at a dropped file's size as it reads it.)
  const sizes = files.map((f) => (isWindowFile(f) ? 0 : f.size));
  const messages: ImportMessage[] = [];
  const add = (m: Omit<ImportMessage, 'key'>) => messages.push({ key: ++lastKey, ...m });
  for (const [i, file] of files.entries()) {
    const content = await readContent(file, sizes[i]);
    if ('failed' in content) {
      add({ ok: false, text: content.failed });
      continue;
    }
    const { b64 } = content;
    try {
      add({ ok: true, text: importedText(file.name, await vaultApi.importFile(file.name, b64)) });
    } catch (err) {
      const text = String(err);
      add(
        text.includes("couldn't read")
          ? { ok: false, text: `${file.name}: ${text}`, file: { name: file.name, b64 } }
          : { ok: false, text: `${file.name}: ${text}` },
      );
    }
  }
  return messages;
}
