import { describe, expect, it } from 'vitest';
import { bytesToBase64 } from './base64';

describe('base64', () => {
  it('matches the standard padded alphabet across slice boundaries', () => {
    const bytes = new Uint8Array(32768 * 2 + 5).map((_, i) => (i * 7 + 3) & 0xff);
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
    expect(bytesToBase64(new Uint8Array([0xfb, 0xff]))).toBe('+/8=');
    expect(bytesToBase64(new Uint8Array())).toBe('');
  });
});
