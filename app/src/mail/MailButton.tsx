// The page's one way to hand a message to the user's own mail program. Nothing is sent until the
// user sends it there; when no mail program opens, the message can be copied instead.
import { useState } from 'react';
import { feedbackApi } from '../client';

export interface MailButtonProps {
  label: string;
  subject: string;
  body: string;
  opened: string;
}

export function MailButton({ label, subject, body, opened }: MailButtonProps) {
  const [status, setStatus] = useState('');
  const [pressed, setPressed] = useState(false);
  const send = async () => {
    try {
      await feedbackApi.mail(subject, body);
      setStatus(opened);
    } catch (err) {
      setStatus(String(err));
    }
    setPressed(true);
  };
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(`${subject}\n\n${body}`);
      setStatus('Copied. Paste it into a new email in whatever email you use.');
    } catch {
      setStatus("Couldn't copy here; use Save as a file instead, or select the text above and copy it.");
    }
  };
  return (
    <>
      <button type="button" className="ghost" onClick={send}>
        {label}
      </button>
      {pressed && (
        <>
          {' '}
          <button type="button" className="ghost" onClick={copy}>
            No email opened? Copy the message
          </button>
        </>
      )}
      {status && (
        <>
          {' '}
          <span className="muted small" role="status">
            {status}
          </span>
        </>
      )}
    </>
  );
}
