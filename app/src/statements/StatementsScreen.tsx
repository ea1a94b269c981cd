// Where statement files come in: the drop zone with each file's result, the months calendar, and
// the statement list whose selected row opens the detail (beside the list in a wide window, over
// it as a layer otherwise; Escape or Close shuts it), and the missing statements. The records, the
// selection, the last import's lines with their layout-report offers, and the import run itself
// live in the main shell, which reloads the records after every change made here: all of it is
// there again when the tab is shown again.
import { useRef, useState, type DragEvent, type KeyboardEvent, type MutableRefObject } from 'react';
import { periodLabel } from '../formats/dates';
import { formatMoney } from '../formats/money';
import type { Doc, Month, Summary } from '../wire';
import { LayoutReportOffer, NO_OFFER_YET, type OfferState } from '../mail/LayoutReportOffer';
import { Icon } from '../ui/Icon';
import { useFocusAfter } from '../ui/focus';
import { keyOf, keyTarget } from '../ui/keys';
import { reveal } from '../ui/reveal';
import { ScrollBox } from '../ui/ScrollBox';
import { droppedFiles, pickedFiles, PICKER_ACCEPT, type ImportMessage } from './importRun';
import { MISSING_ID, MissingRuns } from './MissingRuns';
import { missingRuns } from './missing';
import { MonthsCalendar } from './MonthsCalendar';
import { StatementDetail } from './StatementDetail';
import { useRowsNamedByCells } from '../ui/rowName';

export function accountLabel(statement: Summary, doc: Doc | null): string {
  const id = doc?.statement_account[statement.id];
  const account = id === undefined ? undefined : doc?.accounts.find((a) => a.id === id);
  if (account) return account.name;
  if (statement.account !== '') return `account ${statement.account}`;
  return 'Not assigned';
}

export function CheckBadge({ statement }: { statement: Summary }) {
  if (statement.check === 'reconciles') {
    return (
      <span className="badge ok">
        <Icon name="check" size={15} stroke={2.4} /> Checked
      </span>
    );
  }
  if (statement.check === 'gap') {
    return (
      <span className="badge bad">
        <Icon name="warn" size={15} /> Gap {formatMoney(statement.difference)}
      </span>
    );
  }
  return (
    <span className="badge none">
      <Icon name="info" size={15} /> Needs balances
    </span>
  );
}

function goToMissing() {
  const box = document.getElementById(MISSING_ID);
  if (box) reveal(box);
}

export interface StatementsScreenProps {
  /** Whether the records have been asked for once since the unlock (the lists below are empty until then). */
  loaded: boolean;
  statements: Summary[];
  months: Month[];
  doc: Doc | null;
  selectedId: string | null;
  setSelectedId: (id: string | null) => void;
  /** The last import run's lines, each with its own key. */
  messages: ImportMessage[];
  /** What each listed message's layout-report offer holds, by the message's key. */
  offers: Record<number, OfferState>;
  updateOffer: (key: number, change: (s: OfferState) => OfferState) => void;
  dropHover: boolean;
  setDropHover: (over: boolean) => void;
  /** Imports the files of one drop or choice; its lines replace the list when it ends. */
  importFiles: (files: File[]) => void;
  openPicker: () => void;
  /** The file picker, which the shell's header opens too. */
  pickerRef: MutableRefObject<HTMLInputElement | null>;
  reloadRecords: () => Promise<void>;
}

export function StatementsScreen(p: StatementsScreenProps) {
  const { selectedId, setSelectedId, messages, dropHover, setDropHover } = p;
  const selected = p.statements.find((s) => s.id === selectedId);
  const selectedAt = p.statements.findIndex((s) => s.id === selectedId);
  // The row that holds the list's one Tab stop: the one last moved to, else the selected one.
  const [active, setActive] = useState(-1);
  const stop = active >= 0 && active < p.statements.length ? active : Math.max(selectedAt, 0);
  // The detail takes the focus only when the user opens it here, not when the tab is shown again.
  const [opened, setOpened] = useState(false);
  const rowsRef = useRef<HTMLTableSectionElement>(null);
  useRowsNamedByCells(rowsRef, 6);
  const focusRow = (i: number) => (rowsRef.current?.children[i] as HTMLElement | undefined)?.focus();
  const select = (i: number) => {
    setActive(i);
    setOpened(true);
    setSelectedId(p.statements[i].id);
  };
  const focusAfter = useFocusAfter();
  // The row takes the focus once the detail has gone: while it lies over the list, the list is
  // out of the keyboard's reach. A web view may refuse the focus to the row until it has drawn the
  // list in reach again: then it is given in the next frames, while the focus is still lost.
  const close = () => {
    const row = () => rowsRef.current?.children[stop] as HTMLElement | undefined;
    focusAfter(row);
    setSelectedId(null);
    setOpened(false);
    let frames = 120;
    const retry = () => {
      const lost = document.activeElement === null || document.activeElement === document.body;
      if (!lost || frames-- <= 0) return;
      row()?.focus();
      requestAnimationFrame(retry);
    };
    requestAnimationFrame(retry);
  };
  const onRowKey = (e: KeyboardEvent, i: number) => {
    const key = keyOf(e);
    if (key === 'Enter') {
      select(i);
      return;
    }
    const to = keyTarget(key, i, p.statements.length, false);
    if (to === null) return;
    e.preventDefault();
    setActive(to);
    focusRow(to);
  };
  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setDropHover(false);
    const files = droppedFiles(e.dataTransfer);
    if (files.length > 0) p.importFiles(files);
  };
  const n = p.statements.length;
  // The missing statements come after the list, so however many there are, the list stays
  // right under the calendar; a line in the calendar points down to them.
  const runs = missingRuns(p.months, p.doc);
  return (
    <>
      <section
        className={dropHover ? 'drop over' : 'drop'}
        onDragOver={(e) => {
          e.preventDefault();
          if (!dropHover) setDropHover(true);
        }}
        onDragLeave={() => setDropHover(false)}
        onDrop={onDrop}
      >
        <div className="row">
          <Icon name="upload" size={20} />
          <span>Drop statement PDFs, or CSV, OFX or QFX exports. They are read on this computer only.</span>
          <button type="button" className="ghost push" onClick={p.openPicker}>
            Choose files…
          </button>
          <input
            ref={p.pickerRef}
            type="file"
            multiple
            accept={PICKER_ACCEPT}
            hidden
            onChange={(e) => {
              const files = pickedFiles(e.target);
              e.target.value = '';
              if (files.length > 0) p.importFiles(files);
            }}
          />
        </div>
        {messages.length > 0 && (
          <ul className="messages">
            {messages.map((m) => (
              <li key={m.key} className={m.ok ? undefined : 'bad'}>
                {m.text}
                {m.file && (
                  <LayoutReportOffer
                    name={m.file.name}
                    b64={m.file.b64}
                    reason={m.text}
                    state={p.offers[m.key] ?? NO_OFFER_YET}
                    update={(change) => p.updateOffer(m.key, change)}
                  />
                )}
              </li>
            ))}
          </ul>
        )}
      </section>
      {p.loaded && p.months.length > 0 && (
        <MonthsCalendar months={p.months}>
          {runs.length > 0 && (
            <p className="muted small">
              {runs.length === 1 ? 'One stretch' : `${runs.length} stretches`} of missing statements{' '}
              {runs.length === 1 ? 'is' : 'are'} listed under the statements.{' '}
              <button type="button" className="link" onClick={goToMissing}>
                Go to {runs.length === 1 ? 'it' : 'them'}
              </button>
            </p>
          )}
        </MonthsCalendar>
      )}
      {p.loaded && (
        <section
          className={selected ? 'split' : undefined}
          onKeyDown={(e) => {
            if (keyOf(e) === 'Escape' && selected) close();
          }}
        >
          <div className="card list-card">
            <h2>
              Statements<span className="x">{n} {n === 1 ? 'statement' : 'statements'}</span>
            </h2>
            <p className="explain">
              <Icon name="check" size={15} /> <b>Checked</b> means the statement adds up: opening balance + money in − money
              out = closing balance, to the cent.
            </p>
            {n === 0 ? (
              <p className="muted">No statements yet.</p>
            ) : (
              <ScrollBox label="Statement list">
                <table className="list" aria-label="Statements">
                  <thead>
                    <tr>
                      <th>Statement file</th>
                      <th>Account</th>
                      <th>Period</th>
                      <th className="n">In</th>
                      <th className="n">Out</th>
                      <th>Check</th>
                    </tr>
                  </thead>
                  <tbody ref={rowsRef}>
                    {p.statements.map((s, i) => (
                      <tr
                        key={s.id}
                        tabIndex={i === stop ? 0 : -1}
                        className={s.id === selectedId ? 'sel' : undefined}
                        aria-selected={s.id === selectedId}
                        onClick={() => select(i)}
                        onFocus={() => setActive(i)}
                        onKeyDown={(e) => onRowKey(e, i)}
                      >
                        <td>{s.file_name}</td>
                        <td>
                          {accountLabel(s, p.doc)} <span className="tag">{s.kind === 'card' ? 'Card' : 'Bank'}</span>
                        </td>
                        <td className="nowrap">{periodLabel(s.period_start, s.period_end)}</td>
                        <td className="n">
                          {formatMoney(s.money_in)}
                        </td>
                        <td className="n">
                          {formatMoney(s.money_out)}
                        </td>
                        <td>
                          <CheckBadge statement={s} />
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </ScrollBox>
            )}
          </div>
          {selected && p.doc && (
            <StatementDetail
              key={selected.id}
              statement={selected}
              doc={p.doc}
              onChanged={p.reloadRecords}
              onClose={close}
              takeFocus={opened}
            />
          )}
        </section>
      )}
      {p.loaded && <MissingRuns runs={runs} onAdd={p.openPicker} onChanged={p.reloadRecords} />}
    </>
  );
}
