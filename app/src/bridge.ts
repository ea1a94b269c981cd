// The one module that knows how the page reaches the window. Nothing else in the page touches
// the web view's message handlers or defines functions for the window to call.
//
// Page → window: the window registers the script message handler "corvelle" with reply. The page
// posts one text, the JSON object {"command": name, "payload": {...}}, and the handler's promise
// resolves with one text, the JSON object {"ok": answer} or {"error": "text for the user"}.
// Texts both ways keep the exchange free of the web view's own value conversions, so an answer
// arrives exactly as the shell wrote it and an error is always a plain text.
//
// Window → page: the window calls the global function `__corvelleEvent(name, payload)` with the
// event's name and its payload as JSON text (a "null" or missing payload reads as null). The
// function hands the event to every handler listening to that name and answers nothing.
//
// Listening is kept in the page: handlers get numeric ids in a registry, and a listener table maps
// an event name to ids. The window sends its events whether anyone listens or not.

/** The name of the page function that the window calls to deliver an event. */
export const EVENT_FUNCTION = '__corvelleEvent';

interface ReplyHandler {
  postMessage(message: string): Promise<unknown>;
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
  let reply: unknown;
  try {
    reply = await h.postMessage(JSON.stringify({ command: name, payload }));
  } catch (reason) {
    throw errorText(reason);
  }
  let parsed: { ok?: unknown; error?: unknown };
  try {
    parsed = JSON.parse(String(reply)) as { ok?: unknown; error?: unknown };
  } catch {
    throw `the window's answer to ${name} couldn't be read`;
  }
  if (parsed !== null && typeof parsed === 'object' && 'error' in parsed) throw String(parsed.error);
  return parsed?.ok ?? null;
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

/** Delivers one event from the window to its listeners; a faulty handler doesn't stop the rest. */
export function deliver(name: string, payloadJson?: string | null): void {
  let payload: unknown = null;
  if (typeof payloadJson === 'string' && payloadJson !== '') {
    try {
      payload = JSON.parse(payloadJson);
    } catch {
      payload = payloadJson;
    }
  }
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

Object.defineProperty(window, EVENT_FUNCTION, {
  value: (name: unknown, payload: unknown) => {
    deliver(String(name), typeof payload === 'string' ? payload : payload == null ? null : JSON.stringify(payload));
  },
  writable: false,
  configurable: false,
});
