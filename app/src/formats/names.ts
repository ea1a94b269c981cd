// Names the page makes or shows: a new profile's or account's id from its name, and what this
// device's unlock is called.

/** The id of a new profile or account, made from its name. */
export function idFromName(name: string): string {
  let id = name.toLowerCase().replace(/[^a-z0-9]+/g, '-');
  if (id.startsWith('-')) id = id.slice(1);
  if (id.endsWith('-')) id = id.slice(0, -1);
  id = id.slice(0, 32);
  return id === '' ? 'x' : id;
}

/** What unlocking with this device is called here. */
export function deviceLabel(kind: string | null | undefined): string {
  if (kind === 'touchid') return 'Touch ID';
  if (kind === 'hello') return 'Windows Hello';
  return "this device's keychain";
}
