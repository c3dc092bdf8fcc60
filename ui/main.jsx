import { createRoot } from 'react-dom/client';

import AppRoot from './app/AppRoot.jsx';
import './styles/main.css';

// No StrictMode: its doubled effects in development would prepare the main window twice, which the frame does once.
createRoot(document.getElementById('root')).render(<AppRoot />);
// Marks that the module script ran: the start-up checks of the embedded interface look for it.
document.body.dataset.loaded = 'true';
