// Bringing statement files in: one file after another, one message line per file.
import { vaultApi } from '../client';
import { fileToBase64 } from '../formats/base64';
import type { Summary } from '../wire';

export interface ImportMessage {
  ok: boolean;
  text: string;
  /** Kept only for a file the readers couldn't read, for the layout-report offer. */
  file?: { name: string; b64: string };
}

export function checkWords(check: Summary['check'] | string): string {
  if (check === 'reconciles') return 'checked to the cent';
  if (check === 'gap') return "doesn't add up";
  return 'needs its balances';
}

/** The line for a file the service took: "x.csv: 2 statements, checked to the cent; …". */
export function importedText(name: string, found: Summary[]): string {
  const n = found.length;
  return `${name}: ${n} statement${n > 1 ? 's' : ''}, ${found.map((s) => checkWords(s.check)).join('; ')}.`;
}

/** Imports the files in order and answers their messages; a failure doesn't stop the run. */
export async function importFiles(files: File[]): Promise<ImportMessage[]> {
  const messages: ImportMessage[] = [];
  for (const file of files) {
    let b64: string;
    try {
      b64 = await fileToBase64(file);
    } catch (err) {
      // The page itself couldn't read the file: say so on its line and go on.
      messages.push({ ok: false, text: `${file.name}: ${String(err)}` });
      continue;
    }
    try {
      messages.push({ ok: true, text: importedText(file.name, await vaultApi.importFile(file.name, b64)) });
    } catch (err) {
      const text = String(err);
      messages.push(
        text.includes("couldn't read")
          ? { ok: false, text: `${file.name}: ${text}`, file: { name: file.name, b64 } }
          : { ok: false, text: `${file.name}: ${text}` },
      );
    }
  }
  return messages;
}
