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

  it('gives a licence stanza whose body came earlier as a back reference, and keeps short or different ones', () => {
    const expat = ' Permission is hereby granted, free of charge, to any person obtaining a copy\n .\n'.repeat(4);
    const relaid = expat.replace(/\n \.\n/g, '\n\n').replace(/ /g, '  ').toUpperCase().replace(/^/gm, ' ');
    const short = ' On Debian systems, see /usr/share/common-licenses/GPL-2.\n';
    const file = (copyright: string) => [{ name: 'copyright', text: `Files: *\nCopyright: ${copyright}\nLicense: Expat\n\nLicense: Expat\n${expat}\nLicense: GPL-2\n${short}` }];
    const text = licenceText([
      {
        title: 'Native',
        entries: [
          { name: 'liba', version: '1', licence: 'Expat', source: 's', files: file('2001 A') },
          { name: 'libb', version: '2', licence: 'Expat', source: 's', files: file('2002 B') },
          { name: 'libc', version: '3', licence: 'Expat', source: 's', files: [{ name: 'copyright', text: `License: Expat\n${relaid}` }] },
          { name: 'libd', version: '4', licence: 'Expat', source: 's', files: [{ name: 'copyright', text: `License: Other\n${expat.replace('free', 'not free')}` }] },
        ],
      },
    ]);
    expect(text.split('Permission is hereby granted')).toHaveLength(1 + 4 + 4);
    expect(text).toContain('Copyright: 2002 B\nLicense: Expat\n\nLicense: Expat\n [the same text as under liba 1, copyright]\n\nLicense: GPL-2\n' + short);
    expect(text).toContain('--- libc 3 ---\nLicence: Expat\nSource: s\n[copyright]\nLicense: Expat\n [the same text as under liba 1, copyright]\n');
    expect(text.split('/usr/share/common-licenses/GPL-2')).toHaveLength(3);
  });

  it('reads the short names of a machine-readable copyright file', () => {
    const text = 'Files: *\nLicense: GPL-2+\n\nFiles: a\nLicense: MIT\n\nLicense: GPL-2+\n full text\n';
    expect(debianLicences(text)).toBe('GPL-2+; MIT');
    expect(debianLicences('no fields here')).toBe('as given in its copyright file');
    expect(mplComponents(groups)).toEqual(['libb']);
  });
});
