import { useState } from 'react';
import { feedbackApi } from '../client';
import { useAnswer } from '../useCommand';
import { MailButton } from '../mail/MailButton';

/** A feedback mail that says only which version this is. */
export function FeedbackPanel() {
  const [about, setAbout] = useState('');

  useAnswer(feedbackApi.about, setAbout);

  return (
    <section className="panel">
      <h2>Feedback</h2>
      <p>
        Tell us what works and what doesn't. This opens your own email with a new message that says only which version
        of Corvelle you have ({about || '…'}). Nothing about your statements is included, and nothing is sent until you
        send it.
      </p>
      <p>
        <MailButton
          label="Send feedback…"
          subject="Corvelle feedback"
          body={`${about}\n\n(Write your feedback here.)`}
          opened="Your email app should have opened. Nothing is sent until you send it."
        />
      </p>
      <p className="small muted">Corvelle has no analytics or tracking, and no server of ours that it talks to.</p>
    </section>
  );
}
