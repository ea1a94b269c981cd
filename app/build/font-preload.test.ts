import { describe, expect, it } from 'vitest';
import { fontPreloads } from './font-preload';

describe('font preloads', () => {
  it("preloads the first screen's woff2 files only, sorted, fetched as fonts are", () => {
    const tags = fontPreloads([
      'assets/source-serif-4-latin-600-normal-DouSKlru.woff2',
      'assets/ibm-plex-sans-latin-400-normal-CDDApCn2.woff2',
      'assets/ibm-plex-sans-latin-400-normal-CYLoc0-x.woff',
      'assets/atkinson-hyperlegible-next-latin-400-normal-FfmJh7DR.woff2',
      'assets/index-B7yqc7le.js',
      'assets/third-party-licenses-ibm-plex-sans-latin-x.js',
    ]);
    expect(tags).toEqual([
      {
        tag: 'link',
        attrs: {
          rel: 'preload',
          href: './assets/ibm-plex-sans-latin-400-normal-CDDApCn2.woff2',
          as: 'font',
          type: 'font/woff2',
          crossorigin: true,
        },
        injectTo: 'head',
      },
      {
        tag: 'link',
        attrs: {
          rel: 'preload',
          href: './assets/source-serif-4-latin-600-normal-DouSKlru.woff2',
          as: 'font',
          type: 'font/woff2',
          crossorigin: true,
        },
        injectTo: 'head',
      },
    ]);
  });
});
