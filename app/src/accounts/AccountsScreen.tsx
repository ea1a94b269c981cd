// Whose money the household's accounts hold: profiles (me, joint, someone the user looks after
// under a power of attorney, a business) and accounts with their type, profile and an optional
// owner of their own. The page checks only that a name isn't blank; every other check is the
// service's, and each save answers the whole document, which replaces the shell's.
import { useRef, useState, type FormEvent } from 'react';
import { vaultApi } from '../client';
import { idFromName } from '../formats/names';
import { useCommand } from '../useCommand';
import { focusedNow, returnTo, useFocusAfter } from '../ui/focus';
import { differ, escapeKeeps, KEPT_ON_ESCAPE } from '../ui/escapeKeeps';
import { ScrollBox } from '../ui/ScrollBox';
import { ownershipOf } from '../vocabulary';
import type { Account, Doc, Ownership, Profile } from '../wire';
import { Labelled } from '../ui/Labelled';
import { useRowsNamedByCells } from '../ui/rowName';

export const KIND_LABELS: [Profile['kind'], string][] = [
  ['me', 'Me'],
  ['joint', 'Joint'],
  ['poa', 'Parent or other (power of attorney)'],
  ['business', 'Business'],
];

export const OWNERSHIP_LABELS: Record<Ownership, string> = {
  mine: 'mine',
  joint: 'joint (shared)',
  theirs: "theirs (someone else's)",
};

const ACCOUNT_TYPES = ['checking', 'savings', 'card', 'loan', 'other'];

const kindLabel = (kind: string) => KIND_LABELS.find(([k]) => k === kind)?.[1] ?? kind;
const count = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export interface AccountsScreenProps {
  doc: Doc;
  setDoc: (doc: Doc) => void;
}

export function AccountsScreen({ doc, setDoc }: AccountsScreenProps) {
  const [kind, setKind] = useState<Profile['kind']>('me');
  const [label, setLabel] = useState('');
  const [people, setPeople] = useState('');
  const [principal, setPrincipal] = useState('');
  const [agent, setAgent] = useState('');

  const [editing, setEditing] = useState<string | null>(null);
  const [name, setName] = useState('');
  const [type, setType] = useState('checking');
  const [profile, setProfile] = useState('');
  const [owner, setOwner] = useState<Ownership | ''>('');
  const [institution, setInstitution] = useState('');
  const [last4, setLast4] = useState('');

  const { error, setMessage, run } = useCommand();
  const nameField = useRef<HTMLInputElement>(null);
  // Rows the page focuses (a profile or account just added or saved), named by what they show:
  // a profile by its name, kind and people, an account by its name, type and owner.
  const profileRows = useRef<HTMLTableSectionElement>(null);
  const accountRows = useRef<HTMLTableSectionElement>(null);
  useRowsNamedByCells(profileRows, 3);
  useRowsNamedByCells(accountRows, 3);
  const opener = useRef<HTMLElement | null>(null);
  const focusAfter = useFocusAfter();
  /** The table row of a profile or an account, which takes the focus once it is saved. */
  const rowOf = (what: 'profile' | 'account', id: string) => () =>
    document.querySelector<HTMLElement>(`tr[data-${what}="${CSS.escape(id)}"]`);

  const addProfile = async (e: FormEvent) => {
    e.preventDefault();
    setMessage(null);
    const p: Profile = {
      id: idFromName(label),
      kind,
      label: label.trim(),
      // Sent for every kind: what was typed before the kind changed still goes.
      people: people
        .split(',')
        .map((x) => x.trim())
        .filter((x) => x !== ''),
    };
    if (kind === 'poa') {
      p.principal = principal.trim();
      p.agent = agent.trim();
    }
    await run(
      () => vaultApi.upsertProfile(p),
      (stored) => {
        setDoc(stored);
        focusAfter(rowOf('profile', p.id));
        setLabel('');
        setPeople('');
        setPrincipal('');
        setAgent('');
      },
    );
  };

  // Type and profile stay as chosen: the next new account is often of the same kind.
  const endEditing = () => {
    setEditing(null);
    setName('');
    setInstitution('');
    setLast4('');
    setOwner('');
  };

  const cancelEditing = () => {
    endEditing();
    focusAfter(() => returnTo(opener.current));
  };

  // The account's fields as the form shows them, and as it opened with them.
  const accountFields = () => [name, type, profile, institution, last4, owner];
  const editedFrom = useRef<string[]>([]);

  const edit = (a: Account) => {
    opener.current = focusedNow();
    editedFrom.current = [a.name, a.account_type, a.profile, a.institution ?? '', a.last4 ?? '', a.ownership ?? ''];
    focusAfter(() => nameField.current);
    setEditing(a.id);
    setName(a.name);
    setType(a.account_type);
    setProfile(a.profile);
    setInstitution(a.institution ?? '');
    setLast4(a.last4 ?? '');
    setOwner(a.ownership ?? '');
  };

  const saveAccount = async (e: FormEvent) => {
    e.preventDefault();
    setMessage(null);
    const stored = editing === null ? undefined : doc.accounts.find((a) => a.id === editing);
    // Keys the form doesn't show (such as the purpose) pass through unchanged.
    const account: Account = {
      ...(stored ?? {}),
      id: editing ?? idFromName(name),
      name: name.trim(),
      account_type: type,
      profile: profile || doc.profiles[0]?.id || '',
      institution: institution.trim(),
      last4: last4.trim(),
    };
    // No owner of its own means: as the profile says.
    if (owner === '') delete account.ownership;
    else account.ownership = owner;
    await run(
      () => vaultApi.upsertAccount(account),
      (answer) => {
        setDoc(answer);
        endEditing();
        focusAfter(rowOf('account', account.id));
      },
    );
  };

  const profileOf = (a: Account) => doc.profiles.find((p) => p.id === a.profile);

  return (
    <>
      <section className="card">
        <h2>
          Whose money it is<span className="x">{count(doc.profiles.length, 'profile')}</span>
        </h2>
        <p className="explain">A profile says whose money an account holds: yours, shared, or someone else's you look after.</p>
        {doc.profiles.length > 0 && (
          <ScrollBox label="Profiles" sideways>
            <table className="rows">
              <tbody ref={profileRows}>
                {doc.profiles.map((p) => (
                  <tr key={p.id} data-profile={p.id} tabIndex={-1}>
                    <td>
                      <b>{p.label}</b>
                    </td>
                    <td>
                      <span className="tag">{kindLabel(p.kind)}</span>
                    </td>
                    <td className="muted">
                      {p.kind === 'poa' && `for ${p.principal ?? ''}, managed by ${p.agent ?? ''}`}
                      {p.kind === 'joint' && p.people.join(' and ')}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </ScrollBox>
        )}
        <form onSubmit={addProfile}>
          <h3>Add a profile</h3>
          <div className="fields">
            <Labelled text="Type">
              <select value={kind} onChange={(e) => setKind(e.target.value as Profile['kind'])}>
                {KIND_LABELS.map(([k, l]) => (
                  <option key={k} value={k}>
                    {l}
                  </option>
                ))}
              </select>
            </Labelled>
            <Labelled text="Name">
              <input type="text" placeholder="e.g. Joint" value={label} onChange={(e) => setLabel(e.target.value)} />
            </Labelled>
            {kind === 'joint' && (
              <Labelled text="People">
                <input
                  type="text"
                  placeholder="Names, separated by commas"
                  value={people}
                  onChange={(e) => setPeople(e.target.value)}
                />
              </Labelled>
            )}
            {kind === 'poa' && (
              <>
                <Labelled text="Whose money">
                  <input type="text" value={principal} onChange={(e) => setPrincipal(e.target.value)} />
                </Labelled>
                <Labelled text="Who manages it">
                  <input type="text" value={agent} onChange={(e) => setAgent(e.target.value)} />
                </Labelled>
              </>
            )}
          </div>
          <div className="actions">
            <button type="submit" disabled={label.trim() === ''}>
              Add profile
            </button>
          </div>
        </form>
      </section>

      <section className="card">
        <h2>
          Accounts<span className="x">{count(doc.accounts.length, 'account')}</span>
        </h2>
        <p className="explain">Name your accounts in your own words; no bank names or numbers are needed.</p>
        {doc.accounts.length > 0 && (
          <ScrollBox label="Account list" sideways>
            <table className="rows">
              <thead>
                <tr>
                  <th>Account</th>
                  <th>Type</th>
                  <th>Owner</th>
                  <th />
                </tr>
              </thead>
              <tbody ref={accountRows}>
                {doc.accounts.map((a) => {
                  const p = profileOf(a);
                  return (
                    <tr key={a.id} data-account={a.id} tabIndex={-1} className={a.id === editing ? 'sel' : undefined}>
                      <td>
                        <b>{a.name}</b>
                        {p && (p.kind === 'poa' || p.kind === 'business') && <div className="muted small">{p.label}</div>}
                      </td>
                      <td>
                        <span className="tag">{a.account_type}</span>
                      </td>
                      <td>{OWNERSHIP_LABELS[ownershipOf(doc, a)]}</td>
                      <td>
                        <button type="button" className="link" onClick={() => edit(a)}>
                          Edit
                        </button>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </ScrollBox>
        )}
        {doc.profiles.length === 0 ? (
          <p className="muted">Add a profile first.</p>
        ) : (
          <form
            onSubmit={saveAccount}
            onKeyDown={
              editing === null
                ? undefined
                : escapeKeeps(
                    () => differ(accountFields(), editedFrom.current),
                    cancelEditing,
                    // Shown where the screen's refusals are: the form has no line of its own.
                    () => setMessage({ ok: false, text: KEPT_ON_ESCAPE }),
                  )
            }
          >
            <h3>{editing === null ? 'Add an account' : 'Edit account'}</h3>
            <div className="fields">
              <Labelled text="Account name">
                <input
                  ref={nameField}
                  type="text"
                  placeholder="e.g. Joint checking"
                  value={name}
                  onChange={(e) => setName(e.target.value)}
                />
              </Labelled>
              <Labelled text="Type">
                <select value={type} onChange={(e) => setType(e.target.value)}>
                  {ACCOUNT_TYPES.map((t) => (
                    <option key={t}>{t}</option>
                  ))}
                </select>
              </Labelled>
              <Labelled text="Profile">
                <select value={profile || doc.profiles[0].id} onChange={(e) => setProfile(e.target.value)}>
                  {doc.profiles.map((p) => (
                    <option key={p.id} value={p.id}>
                      {p.label}
                    </option>
                  ))}
                </select>
              </Labelled>
              <Labelled text="Owner">
                <select value={owner} onChange={(e) => setOwner(e.target.value as Ownership | '')}>
                  <option value="">As the profile says</option>
                  {(Object.keys(OWNERSHIP_LABELS) as Ownership[]).map((o) => (
                    <option key={o} value={o}>
                      {OWNERSHIP_LABELS[o]}
                    </option>
                  ))}
                </select>
              </Labelled>
              <Labelled text="Institution (optional, for the report)">
                <input type="text" value={institution} onChange={(e) => setInstitution(e.target.value)} />
              </Labelled>
              <Labelled text="Last 4 digits (optional)">
                <input type="text" inputMode="numeric" maxLength={4} value={last4} onChange={(e) => setLast4(e.target.value)} />
              </Labelled>
            </div>
            <div className="actions">
              <button type="submit" disabled={name.trim() === ''}>
                {editing === null ? 'Add account' : 'Save account'}
              </button>
              {editing !== null && (
                <button type="button" className="ghost" onClick={cancelEditing}>
                  Cancel
                </button>
              )}
            </div>
          </form>
        )}
      </section>
      {error && (
        <p className="bad" role="alert">
          {error}
        </p>
      )}
    </>
  );
}
