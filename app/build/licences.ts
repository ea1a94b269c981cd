// Writes the third-party licences text at build time, from the components' own licence files:
// the Debian packages the program runs on (their copyright files), the web view, and the npm
// packages and fonts that end up in the page. Nobody edits the text by hand, so it can never
// drift from what is actually shipped.
//
// Each entry gives its licence files whole; a file whose text was already given under an earlier
// entry is replaced by a one-line back reference, which keeps the text readable without dropping
// anything.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin } from 'vite';

export interface Entry {
  name: string;
  version: string;
  licence: string;
  source: string;
  authors?: string;
  files: { name: string; text: string }[];
}

export interface Group {
  title: string;
  entries: Entry[];
  /** Shown after the count, such as a note on where the group applies. */
  note?: string;
}

const HEADER = [
  'Corvelle: third-party licences',
  '',
  'Corvelle © 2026 the makers of Corvelle. All rights reserved.',
  'Corvelle includes the components below, each under its own licence.',
  'Each licence is reproduced as its authors published it.',
];

/** How two copies of one licence text compare: layout, case and Debian's blank-line dots aside. */
function licenceKey(body: string): string {
  return body
    .replace(/^[ \t]*\.[ \t]*$/gm, '')
    .replace(/\s+/g, ' ')
    .trim()
    .toLowerCase();
}

// A licence stanza of a machine-readable copyright file: the "License:" line and its indented body.
const STANZA = /^(License:[^\n]*\n)((?:[ \t][^\n]*(?:\n|$))+)/gm;

/**
 * Joins the groups into the one text. Each licence text is given once: a file whose whole text came
 * earlier, or a licence stanza whose body came earlier, becomes a one-line back reference, so the
 * text stays readable without dropping anything. Bodies shorter than a few lines (a reference to
 * the system's copy of a common licence) are kept, as a reference to them would be no shorter.
 */
export function licenceText(groups: Group[]): string {
  const files = new Map<string, string>();
  const stanzas = new Map<string, string>();
  const out = [...HEADER];
  for (const group of groups) {
    out.push('', `== ${group.title} (${group.entries.length})${group.note ? ` ${group.note}` : ''} ==`);
    for (const e of group.entries) {
      out.push('', `--- ${e.name} ${e.version} ---`, `Licence: ${e.licence}`, `Source: ${e.source}`);
      if (e.authors) out.push(`Authors: ${e.authors}`);
      for (const f of e.files) {
        const text = f.text.replace(/\r\n?/g, '\n').replace(/\s+$/, '');
        const where = `${e.name} ${e.version}, ${f.name}`;
        const earlier = files.get(text);
        if (earlier !== undefined) {
          out.push(`[${f.name}: the same text as under ${earlier}]`);
          continue;
        }
        files.set(text, where);
        const shortened = text.replace(STANZA, (whole, head: string, body: string) => {
          if (body.length < SHORT_BODY) return whole;
          const key = licenceKey(body);
          const first = stanzas.get(key);
          if (first === undefined) {
            stanzas.set(key, where);
            return whole;
          }
          return `${head} [the same text as under ${first}]${body.endsWith('\n') ? '\n' : ''}`;
        });
        out.push(`[${f.name}]`, shortened);
      }
    }
  }
  return out.join('\n') + '\n';
}

/** Characters below which a licence body is kept where it stands. */
const SHORT_BODY = 200;

// ---- Debian packages ----

interface DebPackage {
  name: string;
  version: string;
  source: string;
}

function dpkgShow(names: string[]): Map<string, DebPackage> {
  const found = new Map<string, DebPackage>();
  if (names.length === 0) return found;
  let text = '';
  try {
    text = execFileSync('dpkg-query', ['-W', '-f', '${Package}\t${Version}\t${source:Package}\t${db:Status-Abbrev}\n', ...names], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    });
  } catch (e) {
    // dpkg-query exits non-zero when some names are unknown but still prints the rest.
    text = String((e as { stdout?: string }).stdout ?? '');
  }
  for (const line of text.split('\n')) {
    const [name, version, source, status] = line.split('\t');
    if (!name || !status?.startsWith('ii')) continue;
    found.set(name.split(':')[0], { name: name.split(':')[0], version, source: source || name });
  }
  return found;
}

/**
 * The installed packages named, by name. Only the packages the program itself links or compiles
 * in are named: what those depend on in turn is the system's, installed and licensed to the user
 * by the distribution, not passed on by Corvelle.
 */
export function debianPackages(names: string[]): DebPackage[] {
  const found = dpkgShow([...new Set(names)]);
  const missing = names.filter((n) => !found.has(n));
  if (missing.length > 0) {
    throw new Error(`licences: these Debian packages are not installed: ${missing.join(', ')} (run make deps)`);
  }
  return [...found.values()].sort((a, b) => a.name.localeCompare(b.name));
}

/** The short licence names of a machine-readable copyright file, in order of first use. */
export function debianLicences(copyright: string): string {
  const names: string[] = [];
  for (const m of copyright.matchAll(/^License:[ \t]*(\S[^\n]*)$/gm)) {
    const name = m[1].trim();
    if (!names.includes(name)) names.push(name);
  }
  return names.length > 0 ? names.join('; ') : 'as given in its copyright file';
}

function debianSource(copyright: string, p: DebPackage): string {
  const m = copyright.match(/^Source:[ \t]*(\S[^\n]*)$/m);
  const upstream = m ? `${m[1].trim()}; ` : '';
  return `${upstream}Debian source package ${p.source} ${p.version}`;
}

function debianAuthors(copyright: string): string | undefined {
  const m = copyright.match(/^Upstream-Contact:[ \t]*(\S[^\n]*)$/m);
  return m ? m[1].trim() : undefined;
}

function debianEntry(p: DebPackage): Entry {
  const path = `/usr/share/doc/${p.name}/copyright`;
  const text = existsSync(path) ? readFileSync(path, 'utf8') : '';
  return {
    name: p.name,
    version: p.version,
    licence: text ? debianLicences(text) : 'as given by its Debian source package',
    source: debianSource(text, p),
    authors: text ? debianAuthors(text) : undefined,
    files: text ? [{ name: 'copyright', text }] : [],
  };
}

// ---- npm packages ----

interface LockFile {
  packages: Record<string, { version?: string; dev?: boolean; optional?: boolean; devOptional?: boolean }>;
}

/** The packages that ship in the page: every installed package that is not for development only. */
export function runtimePackages(appDir: string): Entry[] {
  const lock = JSON.parse(readFileSync(join(appDir, 'package-lock.json'), 'utf8')) as LockFile;
  const entries: Entry[] = [];
  for (const [path, info] of Object.entries(lock.packages)) {
    if (path === '' || info.dev || info.devOptional) continue;
    const dir = join(appDir, path);
    const pkg = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8')) as {
      name: string;
      version: string;
      license?: string;
      author?: string | { name?: string };
      repository?: string | { url?: string };
      homepage?: string;
    };
    const files = readdirSync(dir)
      .filter((f) => /^(licen[cs]e|copying|notice|ofl)/i.test(f) && statSync(join(dir, f)).isFile())
      .sort()
      .map((f) => ({ name: f, text: readFileSync(join(dir, f), 'utf8') }));
    const repo = typeof pkg.repository === 'string' ? pkg.repository : pkg.repository?.url;
    const author = typeof pkg.author === 'string' ? pkg.author : pkg.author?.name;
    entries.push({
      name: pkg.name,
      version: pkg.version,
      licence: pkg.license ?? 'as given in its licence file',
      source: (repo ?? pkg.homepage ?? `the npm package ${pkg.name}`).replace(/^git\+/, ''),
      authors: author,
      files,
    });
  }
  return entries.sort((a, b) => a.name.localeCompare(b.name));
}

// ---- the Vite plugin ----

const MODULE_ID = 'virtual:third-party-licences';
const FACTS_ID = 'virtual:licence-facts';

/** Reads the list of Debian packages the program links (one a line, # starts a comment). */
export function readPackageList(path: string): string[] {
  return readFileSync(path, 'utf8')
    .split('\n')
    .map((l) => l.replace(/#.*/, '').trim())
    .filter((l) => l.length > 0);
}

/** The names of the components under the Mozilla Public License, which the page names itself. */
export function mplComponents(groups: Group[]): string[] {
  const names = new Set<string>();
  for (const g of groups) for (const e of g.entries) if (/\bMPL\b|Mozilla Public/i.test(e.licence)) names.add(e.name);
  return [...names];
}

export function licencesPlugin(appDir: string): Plugin {
  let groups: Group[] | null = null;
  const load = (): Group[] => {
    if (groups) return groups;
    const native = debianPackages(readPackageList(join(appDir, 'build', 'native-packages.txt')));
    const webkit = native.find((p) => p.name.startsWith('libwebkit2gtk-'));
    groups = [
      { title: "Corvelle's native packages", entries: native.map(debianEntry) },
      {
        title: 'The web view',
        entries: webkit
          ? [{ ...debianEntry(webkit), name: 'WebKitGTK', source: `Debian package ${webkit.name} ${webkit.version}` }]
          : [],
      },
      { title: "The page's packages and fonts", entries: runtimePackages(appDir) },
    ];
    return groups;
  };
  return {
    name: 'corvelle-licences',
    resolveId(id) {
      return id === MODULE_ID || id === FACTS_ID ? '\0' + id : null;
    },
    load(id) {
      if (id === '\0' + MODULE_ID) return `export default ${JSON.stringify(licenceText(load()))};\n`;
      if (id === '\0' + FACTS_ID) return `export const mplComponents = ${JSON.stringify(mplComponents(load()))};\n`;
      return null;
    },
  };
}
