// The recovery code as a screen reader is to say it, for a listener writing it down: every
// character on its own, and each group of the code as a sentence of its own. Said as it is
// shown, a reader would try "ABCDE" as a word and "012" as twelve, and the dashes would run the
// groups together.

/** `code` ("ABCDE-FGHJK-…") spelled: "A, B, C, D, E. F, G, H, J, K. …". */
export function spelledCode(code: string): string {
  return code
    .split('-')
    .filter((group) => group !== '')
    .map((group) => `${[...group].join(', ')}.`)
    .join(' ');
}
