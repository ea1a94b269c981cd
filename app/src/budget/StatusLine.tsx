import type { Message } from '../useCommand';

/** A panel's foot: the outcome of its last action, read out when it changes. */
export function StatusLine({ message }: { message: Message | null }) {
  if (!message) return null;
  return (
    <p className={message.ok ? 'ok' : 'bad'} role="status">
      {message.text}
    </p>
  );
}
