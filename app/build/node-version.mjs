// Does a Node.js version meet what the page's packages ask of it? Read from the lock file's
// `engines.node` ranges, so the answer follows the packages when they are upgraded.
//
// Plain JavaScript with no imports beyond Node's own: it runs under whatever Node.js the system
// has (Debian 12's is 18), before the page's packages are installed, to decide whether the page
// needs a newer one of its own.
//
//   node app/build/node-version.mjs LOCKFILE [VERSION]
// prints nothing and exits 0 when VERSION (default: the running Node's) meets every range;
// otherwise names some of the packages it does not suit and exits 1.

import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

// A version as [major, minor, patch]; missing parts and wildcards are null.
function parseVersion(text) {
  const m = /^v?(\d+|[xX*])(?:\.(\d+|[xX*]))?(?:\.(\d+|[xX*]))?(?:[-+].*)?$/.exec(text);
  if (!m) return undefined;
  return [m[1], m[2], m[3]].map((p) => (p === undefined || /^[xX*]$/.test(p) ? null : Number(p)));
}

function compare(a, b) {
  for (let i = 0; i < 3; i += 1) if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// The bounds [low, high) that one comparator allows; null for no bound.
function bounds(op, v) {
  const [major, minor, patch] = v;
  const low = [major ?? 0, minor ?? 0, patch ?? 0];
  // The first version past a partial one: 1.2 -> 1.3.0, 1 -> 2.0.0.
  const past =
    major === null ? null : minor === null ? [major + 1, 0, 0] : patch === null ? [major, minor + 1, 0] : null;
  switch (op) {
    case '':
    case '=':
      if (major === null) return [null, null];
      return [low, past ?? [major, minor, patch + 1]];
    case '^': {
      if (major === null) return [null, null];
      if (major > 0 || minor === null) return [low, [major + 1, 0, 0]];
      if (minor > 0 || patch === null) return [low, [0, minor + 1, 0]];
      return [low, [0, 0, patch + 1]];
    }
    case '~':
      if (major === null) return [null, null];
      return [low, minor === null ? [major + 1, 0, 0] : [major, minor + 1, 0]];
    case '>=':
      return [low, null];
    case '>':
      return [past ?? [major, minor, patch + 1], null];
    case '<':
      return [null, low];
    case '<=':
      return [null, past ?? [major, minor, patch + 1]];
    default:
      return undefined;
  }
}

// True when `version` (such as "18.20.4" or "v20.19.0") lies in `range`, a range of the form
// package engines use ("^20.19.0 || >=22.12.0", ">= 12", "20 || >=22"). A range it cannot read
// is not met: better to bring a Node.js that is known to work than to guess.
export function satisfies(range, version) {
  const have = parseVersion(version);
  if (!have || have.includes(null)) return false;
  return range.split('||').some((set) => {
    // "> = 12" is not a thing, but ">= 12" is: join an operator to its version first.
    const parts = set.trim().replace(/([<>=^~]+)\s+/g, '$1').split(/\s+/).filter(Boolean);
    if (parts.length === 0) return true;
    return parts.every((part) => {
      const m = /^([<>]=?|=|\^|~)?(.*)$/.exec(part);
      const v = parseVersion(m[2]);
      const b = v && bounds(m[1] ?? '', v);
      if (!b) return false;
      return (b[0] === null || compare(have, b[0]) >= 0) && (b[1] === null || compare(have, b[1]) < 0);
    });
  });
}

// Every package of a lock file (version 2 or 3) whose `engines.node` the version does not meet,
// as "name (range)". Optional packages are left out: those for other machines never install.
export function unmetRanges(lock, version) {
  const unmet = [];
  for (const [path, entry] of Object.entries(lock.packages ?? {})) {
    const range = entry?.engines?.node;
    if (!path || entry.optional || typeof range !== 'string') continue;
    if (!satisfies(range, version)) unmet.push(`${path.replace(/^.*node_modules\//, '')} (${range})`);
  }
  return unmet;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [lockPath, version = process.versions.node] = process.argv.slice(2);
  const unmet = unmetRanges(JSON.parse(readFileSync(lockPath, 'utf8')), version);
  if (unmet.length > 0) {
    const more = unmet.length > 3 ? ` and ${unmet.length - 3} more` : '';
    console.log(`Node.js ${version} does not suit ${unmet.slice(0, 3).join(', ')}${more}`);
    process.exit(1);
  }
}
