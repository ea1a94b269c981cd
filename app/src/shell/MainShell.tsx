// The frame of every screen while the records are open: the side bar with the tabs, the header
// with the current screen's title and actions, and the content. It holds what the header and
// several screens share (statement summaries, monthly coverage, the profiles document, the file
// picker that the header and the Budget screen open too), and what the Statements screen shows
// again when it is shown again (the selected statement, the drop zone's hover, the last import
// run's lines and their layout-report offers); it runs the imports and reloads the records after
// every change on the Statements screen. Everything else is the screens' own: a screen that is
// left is unmounted with its state, and loads its own data again when shown; what the shell
// holds survives tab switches and goes when the shell does.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { AccountsScreen } from '../accounts/AccountsScreen';
import { BackupScreen } from '../backup/BackupScreen';
import { BudgetScreen } from '../budget/BudgetScreen';
import type { WindowChoice, WindowDrop } from '../bridge';
import { listenTo, vaultApi } from '../client';
import { monthLabel } from '../formats/dates';
import type { Doc, Month, Summary } from '../wire';
import { NO_OFFER_YET, type OfferState } from '../mail/LayoutReportOffer';
import { importFiles, windowDropFiles, type ImportMessage, type WindowFile } from '../statements/importRun';
import { CrashBanner } from '../mail/CrashBanner';
import { tabLabel, useLook } from '../look';
import { PrivacyScreen } from '../privacy/PrivacyScreen';
import { ReportScreen } from '../report/ReportScreen';
import { StatementsScreen } from '../statements/StatementsScreen';
import { announce } from '../ui/announce';
import { ifLost, SCREEN_TITLE_ID, useFocusAfter, windowBack } from '../ui/focus';
import { Fault } from '../ui/Fault';
import { Icon, ProductMark } from '../ui/Icon';
import { keyOf, keyTarget } from '../ui/keys';
import { useActivityTouch } from './activity';
import { useTestBuild } from './testBuild';

export type TabKey = 'statements' | 'budget' | 'accounts' | 'report' | 'backup' | 'privacy';

export const TABS: { key: TabKey; label: string; icon: string }[] = [
  { key: 'statements', label: 'Statements', icon: 'statements' },
  { key: 'budget', label: 'Budget', icon: 'budget' },
  { key: 'accounts', label: 'Accounts', icon: 'accounts' },
  { key: 'report', label: 'Separation report', icon: 'report' },
  { key: 'backup', label: 'Backup', icon: 'backup' },
  { key: 'privacy', label: 'Privacy', icon: 'privacy' },
];

export function MainShell({ onLock }: { onLock: () => Promise<void> }) {
  const look = useLook();
  const testBuild = useTestBuild();
  const [tab, setTab] = useState<TabKey>('statements');
  const [statements, setStatements] = useState<Summary[]>([]);
  const [months, setMonths] = useState<Month[]>([]);
  const [doc, setDoc] = useState<Doc | null>(null);
  // Until the first reload has ended, the lists above are only their empty starting values: the
  // Statements screen waits for it rather than say there are no statements, and then shows the
  // calendar and the list together, so nothing drops in above the list once it is drawn.
  const [loaded, setLoaded] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [messages, setMessages] = useState<ImportMessage[]>([]);
  const [offers, setOffers] = useState<Record<number, OfferState>>({});
  const [dropHover, setDropHover] = useState(false);
  // The keys of the listed messages, as an answer that arrives late sees them.
  const listed = useRef(new Set<number>());
  const pickerRef = useRef<HTMLInputElement | null>(null);
  const focusAfter = useFocusAfter();

  useActivityTouch();

  // The shell replaces the lock screen and whatever had the focus there: the screen's title
  // takes it, so the keyboard starts from the top of the new screen.
  useEffect(() => {
    document.getElementById(SCREEN_TITLE_ID)?.focus();
  }, []);

  // One after the other; a failure ends the reload there and keeps what already arrived.
  const reloadRecords = useCallback(async () => {
    try {
      setStatements(await vaultApi.statements());
      setMonths(await vaultApi.months());
      setDoc(await vaultApi.profiles());
    } catch {
      // Nothing is shown: the screens keep their last data.
    }
  }, []);

  useEffect(() => {
    void reloadRecords().then(() => setLoaded(true));
  }, [reloadRecords]);

  // Runs started while another is under way go on beside it; the last to end shows its lines,
  // and the offers of the lines it replaces go with them.
  const runImport = useCallback(
    async (files: (File | WindowFile)[], sayAfter?: Promise<void>) => {
      const lines = await importFiles(files);
      listed.current = new Set(lines.map((m) => m.key));
      setMessages(lines);
      // The results stand in a plain list: said as they come, or, after `sayAfter`, once the
      // screen is drawn anew.
      const said = lines.map((m) => m.text).join(' ');
      if (!sayAfter) announce(said);
      setOffers({});
      await reloadRecords();
      if (sayAfter) await sayAfter.then(() => announce(said));
    },
    [reloadRecords],
  );
  // A layout report answered for a message no longer listed is dropped: it belongs to no line.
  const updateOffer = useCallback((key: number, change: (s: OfferState) => OfferState) => {
    if (!listed.current.has(key)) return;
    setOffers((all) => ({ ...all, [key]: change(all[key] ?? NO_OFFER_YET) }));
  }, []);

  // A file dropped anywhere but the drop zone must not make the window open it.
  useEffect(() => {
    const stop = (e: DragEvent) => e.preventDefault();
    window.addEventListener('dragover', stop);
    window.addEventListener('drop', stop);
    return () => {
      window.removeEventListener('dragover', stop);
      window.removeEventListener('drop', stop);
    };
  }, []);

  // Files dropped on the window reach the page as the point they were dropped at: dropped on the
  // drop zone, they are imported as a drop in the browser is; anywhere else, nothing is. Either
  // way the drop ends the zone's hover state. Files chosen in the window's file dialog come the
  // same way, with no point: the window reads both, so whatever is no file is refused at once.
  useEffect(() => {
    let gone = false;
    const stops: (() => void)[] = [];
    const take = (drop: number, sayAfter?: Promise<void>) =>
      windowDropFiles(drop)
        .then((files) => (files.length > 0 ? runImport(files, sayAfter) : undefined))
        .catch(() => {});
    const listen = (event: string, handler: (payload: unknown) => void) =>
      listenTo(event, handler)
        .then((s) => (gone ? s() : stops.push(s)))
        .catch(() => {});
    void listen('files-dropped', (payload) => {
      const { drop, x, y } = payload as WindowDrop;
      setDropHover(false);
      if (!document.elementFromPoint(x, y)?.closest('section.drop')) return;
      void take(drop);
    });
    // Chosen in the desktop's file dialog: their result is said once the window is back.
    void listen('files-chosen', (payload) => void take((payload as WindowChoice).drop, windowBack()));
    return () => {
      gone = true;
      stops.forEach((s) => s());
    };
  }, [runImport]);

  // A screen's button that leads to another screen goes with its screen: the new screen's
  // title takes the focus then. The tabs themselves keep it.
  const switchTo = (key: TabKey) => {
    if (key !== tab) focusAfter(ifLost(() => document.getElementById(SCREEN_TITLE_ID)));
    setTab(key);
    window.scrollTo(0, 0);
  };
  // One Tab stop for the whole list; the arrow keys, Home and End move between the tabs and open
  // the one they land on, as a tab list does.
  const moveInTabs = (e: KeyboardEvent<HTMLElement>) => {
    const at = TABS.findIndex((t) => t.key === tab);
    const to = keyTarget(keyOf(e), at, TABS.length, true);
    if (to === null) return;
    e.preventDefault();
    switchTo(TABS[to].key);
    document.getElementById(`tab-${TABS[to].key}`)?.focus();
  };
  const openPicker = () => pickerRef.current?.click();
  const lock = () => {
    onLock().catch(() => {});
  };
  const hideNow = async () => {
    try {
      await vaultApi.hideNow();
    } catch {
      // Hidden or not, the records are locked next.
    }
    lock();
  };
  const showCheckYourself = () => {
    switchTo('privacy');
    setTimeout(() => document.getElementById('check-yourself')?.scrollIntoView(), 50);
  };

  const label = (key: TabKey) => {
    const t = TABS.find((x) => x.key === key)!;
    return key === 'report' ? tabLabel(t.label, look.quiet) : t.label;
  };

  let content: ReactNode = null;
  if (tab === 'statements') {
    content = (
      <StatementsScreen
        loaded={loaded}
        statements={statements}
        months={months}
        doc={doc}
        selectedId={selectedId}
        setSelectedId={setSelectedId}
        messages={messages}
        offers={offers}
        updateOffer={updateOffer}
        dropHover={dropHover}
        setDropHover={setDropHover}
        importFiles={runImport}
        openPicker={openPicker}
        pickerRef={pickerRef}
        reloadRecords={reloadRecords}
      />
    );
  } else if (tab === 'budget') {
    content = (
      <BudgetScreen
        onAddStatements={() => {
          switchTo('statements');
          setTimeout(openPicker, 50);
        }}
        onSeeStatements={() => switchTo('statements')}
      />
    );
  } else if (tab === 'accounts') {
    content = doc && <AccountsScreen doc={doc} setDoc={setDoc} />;
  } else if (tab === 'report') {
    content = doc && <ReportScreen doc={doc} />;
  } else if (tab === 'backup') {
    content = <BackupScreen />;
  } else if (tab === 'privacy') {
    content = <PrivacyScreen />;
  }

  return (
    <div className="shell">
      <aside className="side" aria-label="Corvelle">
        <div className="wm">
          <ProductMark size={32} /> Corvelle
        </div>
        <nav role="tablist" aria-label="Screens" aria-orientation="vertical" onKeyDown={moveInTabs}>
          {TABS.map((t) => (
            <button
              key={t.key}
              type="button"
              role="tab"
              id={`tab-${t.key}`}
              aria-selected={tab === t.key}
              aria-controls={tab === t.key ? 'screen' : undefined}
              tabIndex={tab === t.key ? 0 : -1}
              className={tab === t.key ? 'si on' : 'si'}
              onClick={() => switchTo(t.key)}
            >
              <Icon name={t.icon} size={20} />
              {label(t.key)}
            </button>
          ))}
        </nav>
        <div className="sfoot">
          <div className="sealed">
            <b>
              <Icon name="privacy" size={17} /> Sealed on this computer
            </b>
            <p>
              No network. No account.{' '}
              <button type="button" className="link" onClick={showCheckYourself}>
                Encrypted at rest
              </button>
              .
            </p>
          </div>
          {testBuild && (
            <div className="syn">
              <Icon name="info" size={16} /> Test build · synthetic data only
            </div>
          )}
          <button type="button" className="ghost" onClick={lock}>
            <Icon name="lock" size={16} /> Lock
          </button>
        </div>
      </aside>
      <main className="main">
        <header className="tb">
          <h1 id={SCREEN_TITLE_ID} tabIndex={-1}>
            {label(tab)}
          </h1>
          {tab === 'statements' && loaded && months.length > 0 && (
            <span className="sub">
              {months.length} months · {monthLabel(months[0].month)} – {monthLabel(months[months.length - 1].month)}
            </span>
          )}
          <div className="r">
            {tab === 'statements' && (
              <button type="button" onClick={openPicker}>
                <Icon name="plus" size={16} stroke={2.2} /> Add statements
              </button>
            )}
            <button type="button" className="ghost" title="Hides Corvelle and locks it" onClick={hideNow}>
              <Icon name="eye" size={16} /> Hide now
            </button>
          </div>
        </header>
        <div className="content" id="screen" role="tabpanel" aria-labelledby={`tab-${tab}`}>
          <CrashBanner />
          {/* A new tab starts afresh, whatever the last one met. */}
          <Fault key={tab} name="This screen" where={TABS.find((t) => t.key === tab)!.label}>
            {content}
          </Fault>
        </div>
      </main>
    </div>
  );
}
