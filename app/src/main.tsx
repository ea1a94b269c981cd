import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { tellKeysTaken } from './bridge';
import { vaultApi } from './client';
import { registerFigures } from './fonts';
import { applyLook } from './look';
import { Root } from './root/Root';
import { startAnnouncer } from './ui/announce';
import { startFieldReturn } from './ui/fieldReturn';
import { followInputKind, keepRingsInView, keepTabInWindow } from './ui/focus';
import { followWindowWidth } from './ui/width';
import './styles/app.css';

// Before any listener of the page's: the window learns of every key the page takes.
tellKeysTaken();
// The shell is asked for the first status before anything else, so its answer is on its way while
// the fonts and the look are set up, and the first frame drawn is already the screen it calls for.
const first = vaultApi.status().catch(() => null);
// Fonts first, then the look, so the first frame already has the right theme and size.
registerFigures();
applyLook();
followWindowWidth();
followInputKind();
keepRingsInView();
keepTabInWindow();
startAnnouncer();
startFieldReturn();
void first.then((status) =>
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <Root first={status} />
    </StrictMode>,
  ),
);
