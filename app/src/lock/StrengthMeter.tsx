import { passphraseStrength } from '../strength';

const WORDS = { weak: 'Weak', fair: 'Fair', strong: 'Strong' } as const;

/** How hard the typed passphrase is to guess, with what to do about it. */
export function StrengthMeter({ passphrase }: { passphrase: string }) {
  const { bits, label, hint } = passphraseStrength(passphrase);
  return (
    <div className={`meter ${label}`} aria-live="polite">
      <div className="bar">
        <span style={{ width: `${Math.min(100, (bits / 64) * 100)}%` }} />
      </div>
      <span>
        <b>{WORDS[label]}</b>. {hint}
      </span>
    </div>
  );
}
