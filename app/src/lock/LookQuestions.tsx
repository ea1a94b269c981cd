// The two one-time questions on the lock screen. Each answer is saved at once and the question
// is not asked again; the Privacy screen changes the same settings later. A question answered
// here stays where it is, its answer shown pressed, until the screen goes: the controls under
// the pointer don't move as the screen is answered. `onAnswered` says where the focus goes then.
import { useState } from 'react';
import { saveLook, useLook } from '../look';
import { Icon } from '../ui/Icon';

export function TextSizeQuestion({ onAnswered }: { onAnswered?: () => void }) {
  const look = useLook();
  const [answeredHere, setAnsweredHere] = useState(false);
  if (look.asked && !answeredHere) return null;
  const answer = (large: boolean) => {
    saveLook({ large, asked: true });
    setAnsweredHere(true);
    onAnswered?.();
  };
  return (
    <div className="sealed" role="group" aria-label="Text size" data-answered={look.asked || undefined}>
      <b>
        <Icon name="info" size={17} /> Would larger text be easier to read?
      </b>
      <div className="settings-row">
        <button type="button" className="ghost" aria-pressed={look.large} onClick={() => answer(true)}>
          Larger text
        </button>
        <button type="button" className="ghost" aria-pressed={!look.large} onClick={() => answer(false)}>
          Keep standard
        </button>
      </div>
      <p className="muted">You can change this any time in Privacy.</p>
    </div>
  );
}

export function NeutralNamesQuestion({ onAnswered }: { onAnswered?: () => void }) {
  const look = useLook();
  const [answeredHere, setAnsweredHere] = useState(false);
  if (look.askedQuiet && !answeredHere) return null;
  const answer = (quiet: boolean) => {
    saveLook({ quiet, askedQuiet: true });
    setAnsweredHere(true);
    onAnswered?.();
  };
  return (
    <div className="sealed" role="group" aria-label="Neutral names" data-answered={look.askedQuiet || undefined}>
      <b>
        <Icon name="info" size={17} /> Use neutral names on screen?
      </b>
      <p className="muted">The menu then says "Reports" instead of "Separation report".</p>
      <div className="settings-row">
        <button type="button" className="ghost" aria-pressed={look.quiet} onClick={() => answer(true)}>
          Use neutral names
        </button>
        <button type="button" className="ghost" aria-pressed={!look.quiet} onClick={() => answer(false)}>
          Keep the usual names
        </button>
      </div>
      <p className="muted">You can change this any time in Privacy.</p>
    </div>
  );
}
