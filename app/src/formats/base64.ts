// Files as the shell takes them: their bytes as standard padded Base64.

const SLICE = 32768;

/** Standard padded base64 of bytes, converted a slice at a time so no one step takes them all. */
export function bytesToBase64(bytes: Uint8Array): string {
  const pieces: string[] = [];
  for (let i = 0; i < bytes.length; i += SLICE) {
    pieces.push(String.fromCharCode(...bytes.subarray(i, i + SLICE)));
  }
  return btoa(pieces.join(''));
}

/** A chosen or dropped file's whole content as standard padded base64. */
export async function fileToBase64(file: Blob): Promise<string> {
  return bytesToBase64(new Uint8Array(await file.arrayBuffer()));
}
