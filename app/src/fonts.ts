// The page's fonts: IBM Plex Sans for text, Source Serif 4 for headings, Atkinson Hyperlegible Next
// for large text, each the Latin subset in normal style, served from the page's own files.
import '@fontsource/ibm-plex-sans/latin-400.css';
import '@fontsource/ibm-plex-sans/latin-500.css';
import '@fontsource/ibm-plex-sans/latin-600.css';
import '@fontsource/source-serif-4/latin-600.css';
import '@fontsource/atkinson-hyperlegible-next/latin-400.css';
import '@fontsource/atkinson-hyperlegible-next/latin-700.css';
import plex400 from '@fontsource/ibm-plex-sans/files/ibm-plex-sans-latin-400-normal.woff2?url';
import plex600 from '@fontsource/ibm-plex-sans/files/ibm-plex-sans-latin-600-normal.woff2?url';

// In large mode amounts keep IBM Plex Sans figures while every other character uses Atkinson
// Hyperlegible Next: this family holds only the characters an amount is written with.
const FIGURES = 'U+0030-0039, U+002C, U+002E, U+2212';

/** Registers the "Vault Figures" family; a face that fails to load is left out. */
export function registerFigures(): void {
  const faces: [string, string][] = [
    ['400', plex400],
    ['700', plex600],
  ];
  for (const [weight, url] of faces) {
    try {
      const face = new FontFace('Vault Figures', `url(${JSON.stringify(url)}) format("woff2")`, {
        weight,
        style: 'normal',
        display: 'swap',
        unicodeRange: FIGURES,
      });
      document.fonts.add(face);
      face.load().catch(() => {});
    } catch {
      // A face that can't even be made leaves the large-mode list to its other fonts.
    }
  }
}
