import { invoke, listen } from './bridge.js';

/** Opens an address with the system's default handler, through the shell's own command. */
export const openUrl = (url) => invoke('open_url', { url });
export const confirmCloseApp = () => invoke('confirm_close_app');
export const cancelCloseApp = () => invoke('cancel_close_app');

/** The event the shell sends when it holds back a close of the main window. */
export const SHOW_CLOSE_CONFIRMATION_EVENT = 'show-close-confirmation';
export const onCloseRequested = (handler) => listen(SHOW_CLOSE_CONFIRMATION_EVENT, handler);
