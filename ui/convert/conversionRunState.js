// What the Conversion screen shows of its runs, and every change a run makes to it. The run itself (its files, its
// pause and cancel) lives in useConversionRun; this is only the picture, so each change is one named step.

export const IDLE_PROGRESS = { current: 0, total: 0, file: '' };
const COMPLETED = { current: 100, total: 100, file: 'Completed' };
export const CANCELLED_TEXT = 'Conversion cancelled by user';

export const initialRunState = {
  isConverting: false,
  conversionProgress: IDLE_PROGRESS,
  conversionResults: [],
  conversionError: null,
  isCancelled: false,
  activeConversionId: null,
  isPaused: false,
  // After a cancel: the checkpoint of the interrupted file ({InputPath, Format, OutputDirectory, NextIndex, ...}).
  keptAfterCancel: null,
};

/**
 * @param {typeof initialRunState} state
 * @param {{ type: string } & object} action one of:
 *   pressed {progress, clearCancelled}  a start button was pressed and its checks passed: the run shows at once
 *   started                             the run passed its own checks and converts
 *   announced {id, file}                the shell announced an engine run; an empty id keeps the one known
 *   counted {current, total}            an engine run's progress, for the file shown
 *   step {label}                        the next file, or the merge, begins
 *   results {rows, error?}              the rows of a finished run; without an error the one shown stays
 *   failed {error}                      a text for the error panel
 *   paused / unpaused
 *   ended {unpause}                     the run has ended; a pause held to its end is let go
 *   cancelled                           the run was cancelled
 *   kept {details}                      the checkpoint a cancelled run left: what stays and where a resume goes on
 *   reset                               "Convert More Files"
 */
export function conversionRunReducer(state, action) {
  switch (action.type) {
    case 'pressed':
      return {
        ...state,
        isConverting: true,
        conversionResults: [],
        conversionError: null,
        isCancelled: action.clearCancelled ? false : state.isCancelled,
        conversionProgress: action.progress,
        keptAfterCancel: null,
      };
    case 'started':
      return { ...state, isConverting: true, conversionError: null, conversionResults: [], isCancelled: false };
    case 'announced':
      return {
        ...state,
        activeConversionId: action.id ? action.id : state.activeConversionId,
        conversionProgress: { current: 0, total: 0, file: action.file },
      };
    case 'counted':
      return { ...state, conversionProgress: { ...state.conversionProgress, current: action.current, total: action.total } };
    case 'step':
      return { ...state, conversionProgress: { current: 0, total: 100, file: action.label } };
    case 'results':
      return { ...state, conversionResults: action.rows, conversionError: action.error ? action.error : state.conversionError };
    case 'failed':
      return { ...state, conversionError: action.error };
    case 'paused':
      return { ...state, isPaused: true };
    case 'unpaused':
      return { ...state, isPaused: false };
    case 'ended':
      return { ...state, isPaused: action.unpause ? false : state.isPaused, isConverting: false, conversionProgress: COMPLETED };
    case 'cancelled':
      return {
        ...state,
        isConverting: false,
        isPaused: false,
        conversionProgress: IDLE_PROGRESS,
        isCancelled: true,
        conversionResults: [],
        conversionError: CANCELLED_TEXT,
        keptAfterCancel: null,
      };
    case 'kept':
      return state.isCancelled ? { ...state, keptAfterCancel: action.details } : state;
    case 'reset':
      return {
        ...state,
        isConverting: false,
        conversionProgress: IDLE_PROGRESS,
        conversionResults: [],
        conversionError: null,
        isCancelled: false,
        keptAfterCancel: null,
      };
    default:
      throw new Error(`unknown conversion run action ${action.type}`);
  }
}
