// The page's one way to hand a message to the user's own mail program. Nothing is sent until the
// user sends it there; when no mail program opens, the message can be copied instead.
import { useState } from 'react';
import { feedbackApi } from '../client';
import { useCommand } from '../useCommand';

export interface MailButtonProps {
  label: string;
  subject: string;
  body: string;
  opened: string;
}

export function MailButton({ label, subject, body, opened }: MailButtonProps) {
  const { message, setMessage, run } = useCommand();
  const [pressed, setPressed] = useState(false);
  const status = message?.text ?? '';
  const send = async () => {
    await run(() => feedbackApi.mail(subject, body), () => opened);
    setPressed(true);
  };
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(`${subject}\n\n${body}`);
      setMessage({ ok: true, text: 'Copied. Paste it into a new email in whatever email you use.' });
    } catch {
      setMessage({ ok: false, text: "Couldn't copy here; use Save as a file instead, or select the text above and copy it." });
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
