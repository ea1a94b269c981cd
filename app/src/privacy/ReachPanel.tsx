// What this program can reach, and how the user can check it: the start-up network filter's
// live state, what it never does, and a request to the internet that the window's policy
// refuses. Shown only once the shell has answered.
import { useState } from 'react';
import { vaultApi } from '../client';
import { useAnswer } from '../useCommand';
import type { ReachFacts } from '../wire';
import { EarlyAccessNote, LicencesPanel } from './Licences';

/** An outside address: the policy refuses every connection, so a completed fetch is a fault. */
export const CHECK_URL = 'https://reach-check.corvelle.example.org/';

export function ReachPanel() {
  const [facts, setFacts] = useState<ReachFacts | null>(null);
  const [result, setResult] = useState('');

  useAnswer(vaultApi.reachInfo, setFacts);

  const check = async () => {
    setResult('Trying…');
    try {
      await fetch(CHECK_URL, { cache: 'no-store' });
      setResult("The request went out. That shouldn't happen: please tell us.");
    } catch {
      setResult(`Blocked: the app couldn't reach the internet (${new Date().toLocaleTimeString()}).`);
    }
  };

  if (facts === null) return null;
  return (
    <section className="panel" id="check-yourself">
      <h2>What this app can reach</h2>
      <p>
        <b>{facts.reaches.length === 0 ? 'Nothing. This version is built not to connect to anything.' : facts.reaches.join(', ')}</b>
      </p>
      <p className="muted">{facts.enforced}</p>
      {facts.firewall ? (
        <p className="small muted">Checked just now: Linux is refusing this copy of Corvelle any internet connection.</p>
      ) : (
        <p className="warn">
          Corvelle couldn't turn off its internet access on this computer, so only its own settings keep it offline.
          Restarting Corvelle tries again.
        </p>
      )}
      <ul className="plain-list">
        {facts.never.map((n) => (
          <li key={n}>✓ {n}</li>
        ))}
      </ul>
      {facts.source !== '' && <p>{facts.source}</p>}
      <h3>How to check this yourself</h3>
      <ul>
        <li>
          <b>Encrypted at rest:</b> open the Corvelle folder shown on the lock screen. Its files are unreadable without
          your passphrase: no statement text, names or amounts in them.
        </li>
        <li>
          <b>No network:</b> press Check now; the app tries to reach the internet and reports that it was blocked.{' '}
          Corvelle's start-up network filter is listed as "Seccomp: 2" in its process status (/proc/&lt;pid&gt;/status).
        </li>
        <li>
          <b>No account:</b> there's nothing to sign in to, and nothing asks for an email address.
        </li>
      </ul>
      <p className="row">
        <button type="button" className="ghost" onClick={check}>
          Check now
        </button>
        <span role="status">{result}</span>
      </p>
      <p className="small muted">
        Corvelle {facts.version} on {facts.os}.
      </p>
      <EarlyAccessNote />
      <LicencesPanel />
    </section>
  );
}
