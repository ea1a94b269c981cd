import type { Message } from '../useCommand';

// Each message set is a line of its own (a key of its own), even in the words of the last.
const keys = new WeakMap<Message, number>();
let lastKey = 0;
function keyOf(message: Message): number {
  let key = keys.get(message);
  if (key === undefined) {
    key = ++lastKey;
    keys.set(message, key);
  }
  return key;
}

/** A panel's foot: the outcome of its last action, read out when it changes; the focus may be
 *  put there after an action that took away what had it. */
export function StatusLine({ message }: { message: Message | null }) {
  if (!message) return null;
  return (
    // A refusal repeated in the same words is a new status, read out again, not a line left as
    // it was.
    <p key={keyOf(message)} className={message.ok ? 'ok' : 'bad'} role="status" tabIndex={-1}>
      {message.text}
    </p>
  );
}
