import type { Message } from '../useCommand';

/** A panel's foot: the outcome of its last action, read out when it changes; the focus may be
 *  put there after an action that took away what had it. */
export function StatusLine({ message }: { message: Message | null }) {
  if (!message) return null;
  return (
    <p className={message.ok ? 'ok' : 'bad'} role="status" tabIndex={-1}>
      {message.text}
    </p>
  );
}
