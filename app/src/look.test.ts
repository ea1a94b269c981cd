// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyLook, LOOK_KEY, readLook, saveLook, setLookOverride, tabLabel, takeStoredLook, type Look } from './look';

const DEFAULTS: Look = { theme: 'auto', large: false, quiet: false, asked: false, askedQuiet: false };
const attrs = () => [document.documentElement.dataset.theme, document.documentElement.dataset.size];

beforeEach(() => {
  localStorage.clear();
  setLookOverride({});
});
afterEach(() => vi.restoreAllMocks());

describe('readLook', () => {
  it.each([
    ['nothing stored', null, DEFAULTS],
    ['an unknown theme', '{"theme":"sepia"}', DEFAULTS],
    ['a theme of another type', '{"theme":1}', DEFAULTS],
    ['flags as truthy values', '{"theme":"dark","large":1,"quiet":"yes","asked":true,"askedQuiet":0}',
      { theme: 'dark', large: true, quiet: true, asked: true, askedQuiet: false }],
    ['JSON that is no object', 'null', DEFAULTS],
    ['an array', '[1,2]', DEFAULTS],
    ['a number', '42', DEFAULTS],
    ['damaged text', '{"theme":"dark"', DEFAULTS],
    ['extra fields', '{"theme":"light","colour":"red"}', { ...DEFAULTS, theme: 'light' }],
  ])('%s', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem(LOOK_KEY, stored);
    expect(readLook()).toEqual(expected);
  });

  it('gives the defaults when storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(readLook()).toEqual(DEFAULTS);
  });
});

describe('saveLook', () => {
  it('merges, stores, applies and announces the whole record', () => {
    localStorage.setItem(LOOK_KEY, '{"theme":"dark","large":true,"asked":true}');
    const heard: Look[] = [];
    const listener = (e: Event) => heard.push((e as CustomEvent<Look>).detail);
    window.addEventListener('vault-look', listener);
    const saved = saveLook({ quiet: true });
    window.removeEventListener('vault-look', listener);

    const expected = { theme: 'dark', large: true, quiet: true, asked: true, askedQuiet: false };
    expect(saved).toEqual(expected);
    expect(heard).toEqual([expected]);
    expect(JSON.parse(localStorage.getItem(LOOK_KEY)!)).toEqual(expected);
    expect(attrs()).toEqual(['dark', 'large']);
    expect(tabLabel('Separation report', saved.quiet)).toBe('Reports');
  });

  it('still applies and announces when storage cannot be written', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    const listener = vi.fn();
    window.addEventListener('vault-look', listener);
    saveLook({ theme: 'light' });
    window.removeEventListener('vault-look', listener);
    expect(listener).toHaveBeenCalledOnce();
    expect(attrs()).toEqual(['light', 'normal']);
    expect(localStorage.getItem(LOOK_KEY)).toBeNull();
  });
});

describe('takeStoredLook', () => {
  it('applies and announces the look as stored now, which another page changed', () => {
    saveLook({ theme: 'light', large: false });
    // written by another page of the window: nothing here heard of it
    localStorage.setItem(LOOK_KEY, '{"theme":"dark","large":true,"asked":true,"askedQuiet":true}');
    expect(attrs()).toEqual(['light', 'normal']);
    const listener = vi.fn();
    window.addEventListener('vault-look', listener);
    const taken = takeStoredLook();
    window.removeEventListener('vault-look', listener);
    const expected = { theme: 'dark', large: true, quiet: false, asked: true, askedQuiet: true };
    expect(taken).toEqual(expected);
    expect(listener.mock.calls.map(([e]) => (e as CustomEvent<Look>).detail)).toEqual([expected]);
    expect(attrs()).toEqual(['dark', 'large']);
  });
});

describe('override', () => {
  it('lies over the stored look without being stored', () => {
    saveLook({ theme: 'light', large: false });
    setLookOverride({ theme: 'dark', large: true });
    expect(attrs()).toEqual(['dark', 'large']);
    expect(readLook().theme).toBe('light');
    setLookOverride({});
    applyLook();
    expect(attrs()).toEqual(['light', 'normal']);
  });
});

describe('tabLabel', () => {
  it.each([
    ['Separation report', true, 'Reports'],
    ['Separation report', false, 'Separation report'],
    ['Statements', true, 'Statements'],
    ['Budget', false, 'Budget'],
  ])('%s, quiet %s → %s', (name, quiet, shown) => expect(tabLabel(name, quiet)).toBe(shown));
});
