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

describe('readFailure of an item chosen in the file field', () => {
  const notFound = new DOMException('A requested file or directory could not be found', 'NotFoundError');
  // The field offers only statement files: one without their extensions that can't be found is a
  // folder; one with them was removed since it was chosen. A dropped item is never taken for one.
  it.each([
    ['exports', true, 'exports: this is a folder, not a statement. Choose or drop the files in it instead.'],
    ['2024 statements', true, '2024 statements: this is a folder, not a statement. Choose or drop the files in it instead.'],
    ['May.PDF', true, "May.PDF: the file isn't there any more."],
    ['may.qbo', true, "may.qbo: the file isn't there any more."],
    ['exports', false, "exports: the file isn't there any more."],
  ])('%s (from the field: %s)', (name, fromPicker, text) => {
    expect(readFailure(name, notFound, fromPicker)).toBe(text);
  });
  it('a file that could not be read otherwise is never taken for a folder', () => {
    const text = readFailure('exports', new DOMException('x', 'NotReadableError'), true);
    expect(text.startsWith("exports: the file couldn't be read.")).toBe(true);
  });
});
