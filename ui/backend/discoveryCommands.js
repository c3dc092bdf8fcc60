/**
 * The shell's discovery commands and events: the system-wide detection with its cancel and cache, the folder scan,
 * the two native pickers, and the framework dialog and stat calls that the Import screen makes itself. Each call
 * answers the shell's value; a rejection arrives as the shell's error text.
 */
import { invoke, listen, windowLabel } from './bridge.js';

/** The event sent before each root folder of a detection run is searched. */
export const DETECT_PROGRESS_EVENT = 'detect-progress';
/** The event sent for each calendar file a detection run finds for the first time. */
export const DETECT_ITEM_EVENT = 'detect-item';

/** Searches the usual document folders; answers the found records once the run has ended. */
export const detectCalendarFiles = (detectionId) =>
  invoke('detect_outlook_pst_files', { detectionId, window: { label: windowLabel() } });
export const cancelDetection = (detectionId) => invoke('cancel_detection', { detectionId });
export const clearDetectionCache = () => invoke('clear_pst_cache');
export const scanFolderForCalendarFiles = (folderPath) => invoke('scan_folder_for_pst_files', { folderPath });

/** The shell's own pickers: a list of chosen paths, or the chosen folder ("" when cancelled). */
export const selectCalendarFiles = () => invoke('select_pst_files');
export const selectCalendarFolder = () => invoke('select_pst_folder');

/** Handlers receive `{ event, id, payload }`; each resolves with the function that ends the listening. */
export const onDetectProgress = (handler) => listen(DETECT_PROGRESS_EVENT, handler);
export const onDetectItem = (handler) => listen(DETECT_ITEM_EVENT, handler);

/** The framework's open dialog for calendar files: a path, a list of paths, or null when cancelled. */
export const openCalendarFilesDialog = () =>
  invoke('plugin:dialog|open', { options: { multiple: true, filters: [{ name: 'ICS Files', extensions: ['ics'] }] } });
/** The framework's folder dialog: the chosen folder, or null when cancelled. */
export const openFolderDialog = () => invoke('plugin:dialog|open', { options: { directory: true } });

/** The file-system record of a path (its `size` among others); rejects for a path outside the allowed folders. */
export const statPath = (path) => invoke('plugin:fs|stat', { path });
