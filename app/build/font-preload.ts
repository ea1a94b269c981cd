import { basename } from 'node:path';
import type { HtmlTagDescriptor, Plugin } from 'vite';

// The fonts the first screen is drawn in, in the page's usual look: IBM Plex Sans for text and
// Source Serif 4 for headings (src/fonts.ts). Large text's font is left to its style sheet.
const FIRST_SCREEN_FONTS = ['ibm-plex-sans-latin-', 'source-serif-4-latin-'];

/** Preload links for the built font files the first screen uses, in a stable order. The page
 * asks for a font only once its script has drawn text in it, and the lock screen was drawn
 * twice: first in a stand-in font, and again when each of its fonts came in. Fetched with
 * the page's script instead, they are there for its first paint. (Cross-origin mode, as
 * fonts are always fetched, so the style sheet's requests find them.) */
export function fontPreloads(fileNames: readonly string[]): HtmlTagDescriptor[] {
  return fileNames
    .filter((f) => f.endsWith('.woff2') && FIRST_SCREEN_FONTS.some((p) => basename(f).startsWith(p)))
    .sort()
    .map((f) => ({
      tag: 'link',
      attrs: { rel: 'preload', href: `./${f}`, as: 'font', type: 'font/woff2', crossorigin: true },
      injectTo: 'head',
    }));
}

export function fontPreloadPlugin(): Plugin {
  return {
    name: 'corvelle-font-preload',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler: (_html, ctx) => fontPreloads(Object.keys(ctx.bundle ?? {})),
    },
  };
}
