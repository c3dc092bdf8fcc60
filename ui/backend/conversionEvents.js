import { invoke, listen } from './bridge.js';
import { CONVERT_PROGRESS_EVENT } from './backendApi.js';

/** The event by which the shell announces a conversion run: its identifier, file, pause file and checkpoint. */
export const CONVERT_STARTED_EVENT = 'convert-started';

/** Hears every run's start; resolves with the function that ends the listening. The handler gets the payload. */
export const onConvertStarted = (handler) => listen(CONVERT_STARTED_EVENT, ({ payload }) => handler(payload ?? {}));

/** Hears every run's progress; resolves with the function that ends the listening. The handler gets the payload. */
export const onConvertProgress = (handler) => listen(CONVERT_PROGRESS_EVENT, ({ payload }) => handler(payload ?? {}));

/**
 * Asks the user for the output folder in the native folder dialog.
 * @returns {Promise<string|null>} the chosen folder, or null when the dialog was closed without a choice
 */
export const chooseOutputFolder = () => invoke('plugin:dialog|open', { options: { directory: true } });
