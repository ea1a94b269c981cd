import { describe, expect, it } from 'vitest';
import { keyOf, keyTarget } from './keys';

describe('keyTarget', () => {
  it.each([
    ['ArrowDown', 0, 3, false, 1],
    ['ArrowRight', 1, 3, false, 2],
    ['ArrowDown', 2, 3, false, 2],
    ['ArrowDown', 2, 3, true, 0],
    ['ArrowUp', 0, 3, false, 0],
    ['ArrowLeft', 0, 3, true, 2],
    ['ArrowUp', 2, 3, true, 1],
    ['Home', 2, 3, false, 0],
    ['End', 0, 3, true, 2],
    // nothing focused yet: the first arrow lands on the first item
    ['ArrowDown', -1, 3, false, 0],
    ['Enter', 1, 3, true, null],
    ['ArrowDown', 0, 0, true, null],
  ])('%s from %i of %i (wrap %s) goes to %s', (key, at, count, wrap, to) => {
    expect(keyTarget(key, at, count, wrap)).toBe(to);
  });
});

describe('keyOf', () => {
  it.each([
    // as a browser names them
    ['Tab', 'Tab', 'Tab'],
    ['Escape', 'Escape', 'Escape'],
    ['a', 'KeyA', 'a'],
    // Shift+Tab from a desktop keyboard (ISO_Left_Tab), as the desktop's web view reports it
    ['Unidentified', 'Tab', 'Tab'],
    ['Unidentified', 'NumpadEnter', 'Enter'],
    ['Unidentified', 'ArrowDown', 'ArrowDown'],
    ['', 'Escape', 'Escape'],
    // a key the page does not handle keeps the name it came with
    ['Unidentified', 'F13', 'Unidentified'],
  ])('reads key %j with code %j as %j', (key, code, as) => {
    expect(keyOf({ key, code })).toBe(as);
  });
});
