// The one module that knows how the page reaches the window. Nothing else in the page touches
// the web view's message handlers or defines functions for the window to call.
//
// Page → window: the window registers the script message handler "corvelle" with reply. The page
// posts {"cmd": name, "payload": {...}}; the handler's promise resolves with the command's JSON
// answer, or rejects with an Error whose message is the command's error text. The page passes on
// that text alone, so every screen shows it unchanged. Three messages are the window's own rather
// than commands of the shell's: "lock_screen_drawn", from a page whose first screen is the lock
// screen, once it is drawn; and "take_dropped_files" and "read_dropped_file", for files dropped on
// the window or chosen in its file dialog (below).
//
// Window → page: the window dispatches the window event "corvelle-event" whose detail is
// {name, payload}; this module hands it to every handler listening to that name.
//
// Listening is kept in the page: handlers get numeric ids in a registry, and a listener table maps
// an event name to ids. The window sends its events whether anyone listens or not.

/** The window event that carries the shell's events to the page. */
export const EVENT_NAME = 'corvelle-event';

interface ReplyHandler {
  postMessage(message: { cmd: string; payload: object }): Promise<unknown>;
}

interface WebKitWindow {
  webkit?: { messageHandlers?: { corvelle?: ReplyHandler } };
}

const NO_WINDOW = 'the window isn\'t connected';

function handler(): ReplyHandler | undefined {
  return (window as unknown as WebKitWindow).webkit?.messageHandlers?.corvelle;
}

function errorText(reason: unknown): string {
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

/** Sends one command; resolves with its answer or rejects with the error text. */
export async function invoke(name: string, payload: object): Promise<unknown> {
  const h = handler();
  if (!h) throw NO_WINDOW;
  try {
    return (await h.postMessage({ cmd: name, payload })) ?? null;
  } catch (reason) {
    throw errorText(reason);
  }
}

interface KeysHandler {
  postMessage(taken: number): void;
}

/**
 * Tells the window of every key the page takes, before anything on the page handles it. The web
 * view hands the page a key only once it has taken the one before, while a click travels apart:
 * the window holds a click back until the page has taken every key passed on before it, so that
 * the letters typed before a click land where they were typed. Each key down and up is told
 * (repeats and modifiers too), on the handler "corvelleKeys", which has no answer; 0 once, now,
 * says that this page counts them. Keys made by the page's own scripts are none of the window's.
 * Installed first, so that no listener of the page comes before it.
 */
export function tellKeysTaken(): void {
  const h = (window as unknown as { webkit?: { messageHandlers?: { corvelleKeys?: KeysHandler } } }).webkit
    ?.messageHandlers?.corvelleKeys;
  if (!h) return;
  const taken = (event: KeyboardEvent): void => {
    if (event.isTrusted) h.postMessage(1);
  };
  window.addEventListener('keydown', taken, true);
  window.addEventListener('keyup', taken, true);
  h.postMessage(0);
}

/** Tells the window that this page's first screen, the lock screen, is drawn. */
export async function sayLockScreenDrawn(): Promise<void> {
  await invoke('lock_screen_drawn', {});
}

/**
 * Files dropped on the window. The web view gives the page no dropped files, so the window takes
 * the drop and tells the page where it landed (the event "files-dropped" {drop, x, y}, in the
 * page's coordinates); a page that takes the drop there gets its files' names, in order, and may
 * then read each file once, by its place in the drop. Nothing else of the files reaches the page.
 */
export interface WindowDrop {
  drop: number;
  x: number;
  y: number;
}

/**
 * Files chosen in the window's file dialog, which the window reads as it reads a drop's (the
 * event "files-chosen" {drop}): the page takes and reads them as a drop's files, by the same
 * messages; the page's file field is given none of them.
 */
export interface WindowChoice {
  drop: number;
}

/** What the window read of one dropped file: its content, or why there is none. */
export type DroppedRead = { b64: string } | { problem: 'folder' | 'missing' | 'too_large' | 'unreadable' };

export async function takeDroppedFiles(drop: number): Promise<string[]> {
  return (await invoke('take_dropped_files', { drop })) as string[];
}

export async function readDroppedFile(drop: number, index: number): Promise<DroppedRead> {
  return (await invoke('read_dropped_file', { drop, index })) as DroppedRead;
}

type EventHandler = (payload: unknown) => void;

const callbacks = new Map<number, EventHandler>();
const listeners = new Map<string, Set<number>>();
let nextId = 1;

/** Puts a handler in the callback registry and answers its id. */
export function registerCallback(h: EventHandler): number {
  const id = nextId++;
  callbacks.set(id, h);
  return id;
}

export function unregisterCallback(id: number): void {
  callbacks.delete(id);
}

/** Sends the named event to the callback with this id from now on. */
export function listen(event: string, id: number): void {
  let ids = listeners.get(event);
  if (!ids) listeners.set(event, (ids = new Set()));
  ids.add(id);
}

export function unlisten(event: string, id: number): void {
  listeners.get(event)?.delete(id);
}

/** Delivers one event to its listeners; a faulty handler doesn't stop the rest. */
export function deliver(name: string, payload: unknown = null): void {
  for (const id of [...(listeners.get(name) ?? [])]) {
    const h = callbacks.get(id);
    if (!h) continue;
    try {
      h(payload);
    } catch (e) {
      console.error(e);
    }
  }
}

window.addEventListener(EVENT_NAME, (e) => {
  const detail = (e as CustomEvent<{ name?: unknown; payload?: unknown } | null>).detail;
  if (detail && typeof detail.name === 'string') deliver(detail.name, detail.payload ?? null);
});
