// Call, wait and message: how a screen calls the shell and tells the user how it went. A refused
// call leaves the shell's error text as the message, unchanged; an answered one may leave a text
// of the caller's choosing. A message stays until the next outcome or the caller replaces it, so
// an answer with nothing to say leaves the last message as it was.
//
// `useAnswer` is the quiet kind: what a component asks for as it shows, with no message at all.
import { useCallback, useEffect, useState, type DependencyList } from 'react';

/** The outcome of a screen's last action, as its status line shows it. */
export interface Message {
  ok: boolean;
  text: string;
}

export interface Command {
  /** The last outcome, or null. */
  message: Message | null;
  /** The last outcome's text when it was a refusal, else "". */
  error: string;
  /** Whether a call of this command is under way. */
  busy: boolean;
  setMessage: (message: Message | null) => void;
  /**
   * Runs `call`. When the shell refuses, its text becomes the message and this answers false;
   * when it answers, `then` gets the answer, the text it returns (if any) becomes the message,
   * and this answers true.
   */
  run: <T>(call: () => Promise<T>, then?: (answer: T) => string | void) => Promise<boolean>;
}

export function useCommand(): Command {
  const [message, setMessage] = useState<Message | null>(null);
  const [busy, setBusy] = useState(false);
  const run = useCallback(async <T>(call: () => Promise<T>, then?: (answer: T) => string | void) => {
    setBusy(true);
    let answer: T;
    try {
      answer = await call();
    } catch (e) {
      setMessage({ ok: false, text: String(e) });
      return false;
    } finally {
      setBusy(false);
    }
    const text = then?.(answer);
    if (typeof text === 'string') setMessage({ ok: true, text });
    return true;
  }, []);
  return { message, error: message !== null && !message.ok ? message.text : '', busy, setMessage, run };
}

/**
 * Calls as the component shows, and again whenever `deps` change (a `call` that answers null
 * asks nothing that time). The answer goes to `take`, a refusal to `refused` if given; either is
 * dropped once the component has gone or asked again, so a late answer never lands on a screen
 * that has moved on.
 */
export function useAnswer<T>(
  call: () => Promise<T> | null,
  take: (answer: T) => void,
  refused?: () => void,
  deps: DependencyList = [],
): void {
  useEffect(() => {
    const asked = call();
    if (asked === null) return;
    let live = true;
    asked.then(
      (answer) => {
        if (live) take(answer);
      },
      () => {
        if (live) refused?.();
      },
    );
    return () => {
      live = false;
    };
    // The call and its handlers are taken as they are at that moment; `deps` says when to ask.
  }, deps);
}
