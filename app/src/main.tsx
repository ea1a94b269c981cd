import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { registerFigures } from './fonts';
import { applyLook } from './look';
import { Root } from './root/Root';
import './styles/app.css';

// Fonts first, then the look, so the first frame already has the right theme and size.
registerFigures();
applyLook();
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);
