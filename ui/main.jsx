import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import AppRoot from './frame/AppRoot.jsx';
import './styles/main.css';

createRoot(document.getElementById('root')).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
// Marks that the module script ran: the start-up checks of the embedded interface look for it.
document.body.dataset.loaded = 'true';
