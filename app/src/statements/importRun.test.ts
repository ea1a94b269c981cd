// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { readFailure } from './importRun';

describe('readFailure', () => {
  // What browsers throw when a chosen file can't be read; none of their own words may show.
  it.each([
    [new DOMException('A requested file or directory could not be found', 'NotFoundError'), "the file isn't there any more."],
    [new DOMException('The requested file could not be read', 'NotReadableError'), "the file couldn't be read."],
    [new DOMException('It was determined that certain files are unsafe', 'SecurityError'), "the file couldn't be read."],
    [new DOMException('The operation was aborted', 'AbortError'), "the file couldn't be read."],
    [new RangeError('Array buffer allocation failed'), "the file couldn't be read."],
    ['a thrown text', "the file couldn't be read."],
  ])('%s', (err, start) => {
    const text = readFailure('x.csv', err);
    expect(text.startsWith(`x.csv: ${start}`)).toBe(true);
    const own = typeof err === 'string' ? err : err.message;
    expect(text).not.toContain(own);
  });
});
