// A screen or a panel that fails while it is drawn shows, in its own place only, what happened,
// that the records are safe and the way on; the tabs, Lock, Hide now and every other panel go on
// working. The error is kept as a report in the crash-reports folder (its message and stack, never
// what the screen showed) and still reaches the console through React, so none goes unseen.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { feedbackApi } from '../client';

export interface FaultProps {
  /** The place as the message names it: "This screen", "Safe to spend"… */
  name: string;
  /** Where the report says it happened: "Budget: safe to spend". */
  where: string;
  children?: ReactNode;
}

interface FaultState {
  error: Error | null;
  /** Whether the report was kept; null until the shell answers. */
  kept: boolean | null;
}

function errorOf(thrown: unknown): Error {
  return thrown instanceof Error ? thrown : new Error(String(thrown));
}

/** Keeps the report; a report that can't be kept is said on the console, never dropped unsaid. */
export function recordFault(where: string, thrown: unknown, componentStack = ''): Promise<boolean> {
  const error = errorOf(thrown);
  const stack = `${error.stack ?? ''}\n${componentStack}`;
  return feedbackApi.pageFault(where, error.message, stack).then(
    () => true,
    (e: unknown) => {
      console.error(`Corvelle couldn't keep the report of an error in ${where}:`, e);
      return false;
    },
  );
}

export class Fault extends Component<FaultProps, FaultState> {
  state: FaultState = { error: null, kept: null };

  static getDerivedStateFromError(thrown: unknown): Partial<FaultState> {
    return { error: errorOf(thrown), kept: null };
  }

  componentDidCatch(thrown: unknown, info: ErrorInfo): void {
    void recordFault(this.props.where, thrown, info.componentStack ?? '').then((kept) => this.setState({ kept }));
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <section className="warn" role="alert">
        <p>
          <b>{this.props.name} couldn't be shown: something went wrong while drawing it.</b> Your records are safe and
          nothing in them was changed. The other tabs, Lock and Hide now go on working.
        </p>
        <p className="small">
          What went wrong: {(error.message || error.name).replace(/\.$/, '')}.
          {this.state.kept === true && ' A short report was saved on this computer, without your statements, amounts or names.'}
          {this.state.kept === false && " Its report couldn't be saved."}
        </p>
        <p>
          <button type="button" className="ghost" onClick={() => this.setState({ error: null, kept: null })}>
            Try again
          </button>
        </p>
      </section>
    );
  }
}
