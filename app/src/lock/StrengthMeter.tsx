import { HINTS, passphraseStrength } from '../strength';

const WORDS = { weak: 'Weak', fair: 'Fair', strong: 'Strong' } as const;

// Every line the meter can say, laid unseen under the one it says: the meter is as tall as the
// longest of them at any width and text size, and what follows it stays put as the hint changes.
const ROOM = [
  `${WORDS.weak}. ${HINTS.short}`,
  `${WORDS.weak}. ${HINTS.easy}`,
  `${WORDS.fair}. ${HINTS.fair}`,
  `${WORDS.strong}. ${HINTS.strong}`,
];

/** How hard the typed passphrase is to guess, with what to do about it; its room is kept, unseen,
 *  while nothing is typed. */
export function StrengthMeter({ passphrase }: { passphrase: string }) {
  const { bits, label, hint } = passphraseStrength(passphrase);
  const empty = passphrase === '';
  return (
    <div className={`meter ${label}${empty ? ' unseen' : ''}`}>
      <div className="bar">
        <span style={{ width: `${Math.min(100, (bits / 64) * 100)}%` }} />
      </div>
      <span className="says">
        {/* The live words: the stand-ins are no part of them. */}
        <span aria-live="polite">
          {!empty && (
            <>
              <b>{WORDS[label]}</b>. {hint}
            </>
          )}
        </span>
        {ROOM.map((text) => (
          <span key={text} className="room" aria-hidden="true">
            {text}
          </span>
        ))}
      </span>
    </div>
  );
}
