// The look settings: theme, larger text and quiet names, with the two one-time questions'
// answers. They live in the web view's local storage, never in the records, so the lock screen
// already has them. Storage that can't be read or holds damaged text gives the defaults, and
// storage that can't be written keeps a change only until the page reloads; neither is reported.
//
// The look reaches the screen through two attributes of the document's root element only; the
// style sheet does the rest. An override held in memory (never stored or announced) can lie over
// the stored record, for the capture mode of test builds.
import { useEffect, useState } from 'react';

export type Theme = 'auto' | 'light' | 'dark';

export interface Look {
  theme: Theme;
  large: boolean;
  quiet: boolean;
  asked: boolean;
  askedQuiet: boolean;
}

export const LOOK_KEY = 'vault-look';
export const LOOK_EVENT = 'vault-look';

const THEMES: readonly string[] = ['auto', 'light', 'dark'];

let override: Partial<Look> = {};

export function readLook(): Look {
  let stored: unknown = {};
  try {
    const text = window.localStorage.getItem(LOOK_KEY);
    stored = text === null ? {} : JSON.parse(text);
  } catch {
    stored = null;
  }
  const r = stored !== null && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  return {
    theme: typeof r.theme === 'string' && THEMES.includes(r.theme) ? (r.theme as Theme) : 'auto',
    large: !!r.large,
    quiet: !!r.quiet,
    asked: !!r.asked,
    askedQuiet: !!r.askedQuiet,
  };
}

export function applyLook(look: Look = readLook()): void {
  const effective = { ...look, ...override };
  const root = document.documentElement;
  root.setAttribute('data-theme', effective.theme);
  root.setAttribute('data-size', effective.large ? 'large' : 'normal');
}

/** Stores a change, applies it and tells every listener; answers the whole record. */
export function saveLook(patch: Partial<Look>): Look {
  const look = { ...readLook(), ...patch };
  try {
    window.localStorage.setItem(LOOK_KEY, JSON.stringify(look));
  } catch {
    // Unwritable storage: the change lasts until the page reloads.
  }
  applyLook(look);
  window.dispatchEvent(new CustomEvent<Look>(LOOK_EVENT, { detail: look }));
  return look;
}

/** Applies the look as stored now and tells every listener; answers it. For a page loaded a
 *  while before it is seen: another page of the window may have changed the look meanwhile. */
export function takeStoredLook(): Look {
  const look = readLook();
  applyLook(look);
  window.dispatchEvent(new CustomEvent<Look>(LOOK_EVENT, { detail: look }));
  return look;
}

export function setLookOverride(partial: Partial<Look>): void {
  override = { ...partial };
  applyLook();
}

/** A tab's name as shown: quiet names don't say what the report is about. */
export function tabLabel(name: string, quiet: boolean): string {
  return quiet && name === 'Separation report' ? 'Reports' : name;
}

/** The current look, following every change announced by `saveLook`. */
export function useLook(): Look {
  const [look, setLook] = useState<Look>(readLook);
  useEffect(() => {
    const onLook = (e: Event) => setLook((e as CustomEvent<Look>).detail);
    window.addEventListener(LOOK_EVENT, onLook);
    return () => window.removeEventListener(LOOK_EVENT, onLook);
  }, []);
  return look;
}
