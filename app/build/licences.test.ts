import { describe, expect, it } from 'vitest';
import { debianLicences, licenceText, mplComponents, type Group } from './licences';

describe('licences text', () => {
  const groups: Group[] = [
    {
      title: 'Native',
      entries: [
        { name: 'liba', version: '1', licence: 'MIT', source: 'here', authors: 'A', files: [{ name: 'copyright', text: 'MIT text\r\n' }] },
        { name: 'libb', version: '2', licence: 'MPL-2.0', source: 'there', files: [{ name: 'copyright', text: 'MIT text' }] },
      ],
    },
    { title: 'Page', entries: [{ name: 'react', version: '19', licence: 'MIT', source: 's', files: [{ name: 'LICENSE', text: 'other' }] }] },
  ];

  it('gives each text once and refers back to it after that', () => {
    expect(licenceText(groups).split('\n').slice(5)).toEqual([
      '',
      '== Native (2) ==',
      '',
      '--- liba 1 ---',
      'Licence: MIT',
      'Source: here',
      'Authors: A',
      '[copyright]',
      'MIT text',
      '',
      '--- libb 2 ---',
      'Licence: MPL-2.0',
      'Source: there',
      '[copyright: the same text as under liba 1, copyright]',
      '',
      '== Page (1) ==',
      '',
      '--- react 19 ---',
      'Licence: MIT',
      'Source: s',
      '[LICENSE]',
      'other',
      '',
    ]);
    expect(licenceText(groups).startsWith('Corvelle: third-party licences\n\n')).toBe(true);
  });

  it('reads the short names of a machine-readable copyright file', () => {
    const text = 'Files: *\nLicense: GPL-2+\n\nFiles: a\nLicense: MIT\n\nLicense: GPL-2+\n full text\n';
    expect(debianLicences(text)).toBe('GPL-2+; MIT');
    expect(debianLicences('no fields here')).toBe('as given in its copyright file');
    expect(mplComponents(groups)).toEqual(['libb']);
  });
});
