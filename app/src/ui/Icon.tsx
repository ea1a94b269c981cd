// The icon set and the product mark, drawn as inline vector drawings in the current text colour
// (icons) or the theme's colours (the mark), so both follow the theme without image files.
import type { ReactElement } from 'react';

type Shape =
  | { path: string }
  | { circle: [number, number, number] }
  | { rect: [number, number, number, number, number] };

const ICONS: Record<string, Shape[]> = {
  statements: [{ path: 'M7 3h7l4 4v14H7z' }, { path: 'M14 3v4h4M10 12h5M10 16h5' }],
  budget: [{ circle: [12, 12, 8] }, { path: 'M12 4v8l6 4' }],
  accounts: [{ rect: [3, 6, 18, 13, 2] }, { path: 'M3 10h18M7 15h4' }],
  report: [{ path: 'M6 3h12v18H6z' }, { path: 'M9 8h6M9 12h6M9 16h3' }],
  backup: [{ path: 'M12 4v10M8 10l4 4 4-4' }, { path: 'M4 16v3h16v-3' }],
  privacy: [{ path: 'M12 3l7 3v6c0 4.5-3 7.5-7 9-4-1.5-7-4.5-7-9V6z' }],
  lock: [{ rect: [5, 11, 14, 10, 2] }, { path: 'M8 11V8a4 4 0 0 1 8 0v3' }],
  check: [{ path: 'M5 12.5l4.5 4.5L19 7.5' }],
  warn: [{ path: 'M12 4l9 16H3z' }, { path: 'M12 10v4M12 17.2v.3' }],
  info: [{ circle: [12, 12, 9] }, { path: 'M12 11v6M12 7.6v.3' }],
  eye: [{ path: 'M2 12s3.5-6 10-6 10 6 10 6-3.5 6-10 6S2 12 2 12z' }, { circle: [12, 12, 3] }],
  plus: [{ path: 'M12 5v14M5 12h14' }],
  upload: [{ path: 'M12 16V5M8 9l4-4 4 4' }, { path: 'M4 15v4h16v-4' }],
  cal: [{ rect: [4, 5, 16, 15, 2] }, { path: 'M4 10h16M9 3v4M15 3v4' }],
  settings: [
    { circle: [12, 12, 3] },
    { path: 'M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9 7 7M17 17l2.1 2.1M4.9 19.1 7 17M17 7l2.1-2.1' },
  ],
};

export const iconNames = Object.keys(ICONS);

function draw(shape: Shape, key: number): ReactElement {
  if ('path' in shape) return <path key={key} d={shape.path} />;
  if ('circle' in shape) {
    const [cx, cy, r] = shape.circle;
    return <circle key={key} cx={cx} cy={cy} r={r} />;
  }
  const [x, y, width, height, rx] = shape.rect;
  return <rect key={key} x={x} y={y} width={width} height={height} rx={rx} />;
}

export function Icon({ name, size = 18, stroke = 2 }: { name: string; size?: number; stroke?: number }) {
  return (
    <svg
      className="ic"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={stroke}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {(ICONS[name] ?? []).map(draw)}
    </svg>
  );
}

export function ProductMark({ size = 32 }: { size?: number }) {
  return (
    <svg className="mark-r" width={size} height={size} viewBox="0 0 1024 1024" aria-hidden="true" focusable="false">
      <rect className="mark-bg" x="12" y="12" width="1000" height="1000" rx="228" />
      <g className="mark-ink" transform="translate(-14 0)">
        <rect x="404" y="306" width="104" height="400" />
        <path d="M318 330 L508 286 L508 352 L318 370 Z" />
        <rect x="318" y="672" width="300" height="46" rx="6" />
        <path d="M508 420 C536 336 600 290 682 290 C706 290 724 294 738 300 L722 372 C706 366 690 364 674 364 C616 364 560 404 508 492 Z" />
        <circle cx="700" cy="364" r="58" />
      </g>
      <rect className="mark-bar" x="288" y="770" width="448" height="30" rx="4" />
      <rect className="mark-bar" x="288" y="824" width="448" height="30" rx="4" />
    </svg>
  );
}
