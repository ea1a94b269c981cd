// Every shared component and style-sheet class on one page, so one screenshot per look shows
// them all side by side.
import { createRoot } from 'react-dom/client';
import { registerFigures } from '../../../src/fonts';
import { applyLook } from '../../../src/look';
import { EarlyAccessNote } from '../../../src/privacy/Licences';
import { Icon, iconNames, ProductMark } from '../../../src/ui/Icon';
import { monthLabel, periodLabel } from '../../../src/formats/dates';
import { formatMoney } from '../../../src/formats/money';
import '../../../src/styles/app.css';

const AMOUNTS = ['-1234567.891', '0', '1234.5', '-0.001', null];

function Gallery() {
  return (
    <main className="content">
      <div className="row">
        <span className="wm">
          <ProductMark size={34} /> Corvelle
        </span>
        <ProductMark size={64} />
        <ProductMark size={128} />
      </div>
      <h1>First-level heading</h1>
      <h2>Second-level heading</h2>
      <p>
        Body text with <b>bold</b>, <span className="muted">muted</span>, <span className="small">small</span> and{' '}
        <code>code</code>. Figures: <span className="num">{formatMoney('-1234.56')}</span> and{' '}
        <span className="num">{formatMoney('98765.4')}</span>.
      </p>
      <section className="card" aria-label="Icons">
        <h2>Icons</h2>
        <div className="row" id="icons">
          {iconNames.map((name) => (
            <span key={name} className="tag" title={name}>
              <Icon name={name} size={20} /> {name}
            </span>
          ))}
          <span className="tag">
            <Icon name="unknown" /> (unknown)
          </span>
        </div>
      </section>
      <section className="card" aria-label="Controls">
        <h2>Controls</h2>
        <div className="row">
          <button type="button">
            <Icon name="plus" size={16} stroke={2.2} /> Add statements
          </button>
          <button type="button" className="ghost">
            <Icon name="eye" size={16} /> Hide now
          </button>
          <button type="button" disabled>
            Disabled
          </button>
          <button type="button" className="link">
            Encrypted at rest
          </button>
        </div>
        <div className="settings-row" role="group" aria-label="Text size">
          <button type="button" className="ghost" aria-pressed="true">
            Larger text
          </button>
          <button type="button" className="ghost" aria-pressed="false">
            Keep standard
          </button>
        </div>
        <div className="inline">
          <label>
            Passphrase
            <input type="password" defaultValue="secret words" />
          </label>
          <label>
            Category
            <select defaultValue="Dining">
              <option>Dining</option>
              <option>Groceries</option>
            </select>
          </label>
          <label className="check">
            <input type="checkbox" defaultChecked /> Start fresh instead.
          </label>
        </div>
      </section>
      <div className="grid2">
        <div className="col">
          <div className="banner">A banner card with an accent bar.</div>
          <div className="warn" role="alert">
            <p>
              <b>A warning box.</b> With a warn-rule border.
            </p>
          </div>
          <div className="callout">A missing month call-out.</div>
          <div className="callout known">A known gap call-out.</div>
          <div className="sealed">
            <b>
              <Icon name="privacy" size={17} /> Sealed on this computer
            </b>
            <p>No network. No account.</p>
          </div>
          <p className="notice">A notice line.</p>
          <p className="ok">A good outcome.</p>
          <p className="bad" role="alert">
            A failure text.
          </p>
        </div>
        <div className="col">
          <div className="panel">
            <h2>States and badges</h2>
            <div className="row">
              <span className="state pos">
                <Icon name="check" size={14} stroke={2.4} /> Covers the bills
              </span>
              <span className="state neg">
                <Icon name="warn" size={14} /> Short
              </span>
              <span className="state warn">Missing</span>
              <span className="badge ok">checked</span>
              <span className="badge bad">doesn't add up</span>
              <span className="badge none">no balances</span>
            </div>
            {(['weak', 'fair', 'strong'] as const).map((label, i) => (
              <div key={label} className={`meter ${label}`}>
                <div className="bar">
                  <span style={{ width: `${(i + 1) * 30}%` }} />
                </div>
                <span>
                  <b>{label}</b>. A hint.
                </span>
              </div>
            ))}
          </div>
          <div className="card">
            <h2>Amounts</h2>
            <table>
              <thead>
                <tr>
                  <th>Value</th>
                  <th className="num">Shown</th>
                </tr>
              </thead>
              <tbody>
                {AMOUNTS.map((a) => (
                  <tr key={String(a)}>
                    <td>
                      <code>{String(a)}</code>
                    </td>
                    <td className="num">{formatMoney(a)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
            <p className="small muted">
              {monthLabel('2024-09')} · {periodLabel('2023-12-15', '2024-01-14')}
            </p>
          </div>
        </div>
      </div>
      <div className="cal" aria-label="Months">
        <span className="h0" />
        {['J', 'F', 'M', 'A', 'M', 'J', 'J', 'A', 'S', 'O', 'N', 'D'].map((m, i) => (
          <span key={i} className="h">
            {m}
          </span>
        ))}
        <span className="y">2024</span>
        {['m', 'm', 'm miss', 'm known', 'm bad', 'm open', 'm', 'm', 'm e', 'm e', 'm e', 'm e'].map((c, i) => (
          <span key={i} className={c}>
            <Icon name={c === 'm' ? 'check' : c === 'm miss' ? 'warn' : 'cal'} size={14} />
          </span>
        ))}
      </div>
      <div className="lims">
        <div className="lim">
          <span className="nm">Dining</span>
          <div className="bar">
            <span style={{ width: "60%" }} />
          </div>
          <span className="v">{formatMoney('140.00')} left</span>
        </div>
        <div className="lim over">
          <span className="nm">Shopping</span>
          <div className="bar">
            <span style={{ width: "90%" }} />
          </div>
          <span className="v">{formatMoney('-35.20')} over</span>
        </div>
      </div>
      <div className="drop">
        <Icon name="upload" size={22} /> Drop statement files here
      </div>
      <div className="recovery">
        <span className="lbl">Recovery code</span>
        <div className="code">ABCDE-12345-FGHIJ-67890-KLMNO</div>
      </div>
      <EarlyAccessNote />
    </main>
  );
}

registerFigures();
applyLook();
createRoot(document.getElementById('root')!).render(<Gallery />);
