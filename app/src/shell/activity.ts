import { useEffect } from 'react';
import { vaultApi } from '../client';

export const TOUCH_EVERY_MS = 15_000;
const EVENTS = ['mousemove', 'keydown', 'click', 'scroll'] as const;

/**
 * Tells the shell the user is active, at most once per 15 seconds however busy the pointer or
 * keyboard is; the service keeps the idle limit and the shell watches it.
 */
export function useActivityTouch(): void {
  useEffect(() => {
    let last = 0;
    const onActivity = () => {
      const now = Date.now();
      if (now - last <= TOUCH_EVERY_MS) return;
      last = now;
      vaultApi.touch().catch(() => {});
    };
    for (const e of EVENTS) window.addEventListener(e, onActivity, { passive: true });
    return () => {
      for (const e of EVENTS) window.removeEventListener(e, onActivity);
    };
  }, []);
}
