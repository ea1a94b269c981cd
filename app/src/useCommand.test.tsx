// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useAnswer, useCommand, type Command } from './useCommand';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let command: Command;
let unmount: () => void;

function Probe() {
  command = useCommand();
  return null;
}

beforeEach(() => {
  const root = createRoot(document.createElement('div'));
  act(() => root.render(<Probe />));
  unmount = () => act(() => root.unmount());
});
afterEach(() => unmount());

/** A call that settles when the test says so. */
function pending<T>() {
  let settle!: { answer: (v: T) => void; refuse: (text: string) => void };
  const promise = new Promise<T>((answer, refuse) => (settle = { answer, refuse }));
  return { call: () => promise, ...settle };
}

describe('useCommand', () => {
  it.each([
    ['a refusal shows its text as it came', () => Promise.reject("That passphrase doesn't open these records."), undefined,
      false, { ok: false, text: "That passphrase doesn't open these records." }, "That passphrase doesn't open these records."],
    ['an answer shows the text made from it', () => Promise.resolve('/home/sam/x.csv'), (p: string) => `Saved to ${p}`,
      true, { ok: true, text: 'Saved to /home/sam/x.csv' }, ''],
    ['an answer with nothing to say shows nothing', () => Promise.resolve(null), undefined, true, null, ''],
  ])('%s', async (_, call, then, answered, message, error) => {
    let result: boolean | undefined;
    await act(async () => {
      result = await command.run(call as () => Promise<string>, then);
    });
    expect(result).toBe(answered);
    expect(command.message).toEqual(message);
    expect(command.error).toBe(error);
  });

  it('keeps the last message until an outcome replaces it, and is busy only while waiting', async () => {
    await act(async () => {
      await command.run(() => Promise.reject('Corvelle is locked'));
    });
    const next = pending<null>();
    let done: Promise<boolean>;
    act(() => {
      done = command.run(next.call, () => {});
    });
    expect(command.busy).toBe(true);
    expect(command.error).toBe('Corvelle is locked');
    await act(async () => {
      next.answer(null);
      await done;
    });
    expect(command.busy).toBe(false);
    // The answer said nothing, so the refusal before it still shows.
    expect(command.error).toBe('Corvelle is locked');

    const refused = pending<string>();
    act(() => {
      done = command.run(refused.call, () => 'never shown');
    });
    await act(async () => {
      refused.refuse('The backup file is damaged.');
      await done;
    });
    expect(command.message).toEqual({ ok: false, text: 'The backup file is damaged.' });
    expect(command.busy).toBe(false);
  });
});

describe('useAnswer', () => {
  it('asks on showing and on each change, and lets only the newest answer land', async () => {
    const asked: string[] = [];
    const calls = new Map<string, ReturnType<typeof pending<string>>>();
    const taken: string[] = [];
    const refusals: string[] = [];
    function Asker({ month }: { month: string | null }) {
      useAnswer(
        () => {
          if (month === null) return null;
          asked.push(month);
          const p = pending<string>();
          calls.set(month, p);
          return p.call();
        },
        (answer) => taken.push(answer),
        () => refusals.push(month ?? ''),
        [month],
      );
      return null;
    }
    const root = createRoot(document.createElement('div'));
    act(() => root.render(<Asker month={null} />));
    act(() => root.render(<Asker month="2024-01" />));
    act(() => root.render(<Asker month="2024-02" />));
    await act(async () => {
      calls.get('2024-02')!.answer('February');
      calls.get('2024-01')!.answer('January, too late');
    });
    act(() => root.render(<Asker month="2024-03" />));
    await act(async () => calls.get('2024-03')!.refuse('Corvelle is locked'));
    act(() => root.render(<Asker month="2024-04" />));
    act(() => root.unmount());
    await act(async () => calls.get('2024-04')!.answer('after the screen went'));
    expect(asked).toEqual(['2024-01', '2024-02', '2024-03', '2024-04']);
    expect(taken).toEqual(['February']);
    expect(refusals).toEqual(['2024-03']);
  });
});
