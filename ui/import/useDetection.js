import { useCallback, useEffect, useLayoutEffect, useReducer, useRef } from 'react';

import {
  cancelDetection,
  clearDetectionCache,
  detectCalendarFiles,
  onDetectItem,
  onDetectProgress,
} from '../backend/discoveryCommands.js';
import { itemBatches, openRun } from '../backend/runProtocol.js';
import { failureText } from './failureText.js';
import { newDetectionId } from './importCandidates.js';

/** The screen starts a detection by itself this long after it is shown. */
export const AUTO_DETECT_DELAY_MS = 1000;

const NO_PROGRESS = { current: 0, total: 0, message: '' };

const initialDetection = { detected: [], detecting: false, progress: NO_PROGRESS };

/**
 * @param {typeof initialDetection} state
 * @param {{ type: 'started' } | { type: 'counted', progress: object } | { type: 'found', records: object[] } |
 *   { type: 'ended' }} action
 */
function detectionReducer(state, action) {
  switch (action.type) {
    case 'started':
      return { ...state, detecting: true, progress: { current: 0, total: 0, message: 'Starting detection...' } };
    case 'counted':
      return { ...state, progress: action.progress };
    case 'found':
      return { ...state, detected: action.records };
    case 'ended':
      return { ...state, detecting: false, progress: NO_PROGRESS };
    default:
      return state;
  }
}

// The detection events hand their handler the whole message; the run hears the payload.
const payloadsOf = (listenTo) => (handler) => listenTo((message) => handler(message?.payload ?? {}));
const DETECTION_EVENTS = { progress: payloadsOf(onDetectProgress), item: payloadsOf(onDetectItem) };

/**
 * The detection side of the Import screen: the list of detected records, the run in flight with its progress, and
 * the automatic run a second after the screen is shown. `onSuccessfulButtonRun` hears of each run that the user
 * started and that ended well.
 */
export function useDetection({ onSuccessfulButtonRun }) {
  const [state, dispatch] = useReducer(detectionReducer, initialDetection);
  // The run started last, with its batches: only it may show what it found, and a cancel ends it.
  const current = useRef(null);
  // Once the screen is left, a run that ends later changes nothing and alerts nothing.
  const shown = useRef(true);
  // The listening of each run in flight.
  const runs = useRef(new Set());
  const buttonRunEnded = useRef(onSuccessfulButtonRun);
  useLayoutEffect(() => {
    buttonRunEnded.current = onSuccessfulButtonRun;
  });

  const runDetection = useCallback(async (byButton) => {
    const mine = { run: null, batches: null };
    const showing = () => shown.current && current.current === mine;
    // Found files come one by one: the first shows at once, the rest of each interval together.
    mine.batches = itemBatches({
      leading: true,
      show: (records) => showing() && dispatch({ type: 'found', records }),
    });
    mine.run = openRun({
      events: DETECTION_EVENTS,
      runId: newDetectionId(),
      runIdOf: (payload) => payload.detectionId,
      onEvent: (kind, payload) => {
        if (!shown.current) return;
        if (kind === 'progress') {
          const progress = { current: payload.current ?? 0, total: payload.total ?? 0, message: payload.message ?? '' };
          dispatch({ type: 'counted', progress });
        } else if (payload.item) {
          mine.batches.add([payload.item]);
        }
      },
      cancelRun: cancelDetection,
    });
    current.current = mine;
    runs.current.add(mine);
    dispatch({ type: 'started' });
    try {
      // Listening first, so that no event of this run can pass before the handlers are in place.
      await mine.run.ready;
      const found = await detectCalendarFiles(mine.run.runId());
      if (!shown.current) return;
      if (Array.isArray(found) && found.length > 0) {
        mine.batches.stop();
        dispatch({ type: 'found', records: found });
      } else if (mine.batches.unshown()) {
        mine.batches.flush();
      }
      if (byButton) buttonRunEnded.current?.();
    } catch (failure) {
      const text = failureText(failure);
      if (!shown.current || text.includes('cancelled')) return;
      console.error(byButton ? 'Error detecting Outlook PST files:' : 'Error auto-detecting Outlook PST files:', failure);
      window.alert(`Error detecting Outlook PST files: ${text}`);
    } finally {
      mine.batches.stop();
      mine.run.end();
      runs.current.delete(mine);
      if (shown.current) dispatch({ type: 'ended' });
    }
  }, []);

  const cancel = useCallback(async () => {
    const mine = current.current;
    const cancelling = mine?.run.cancel();
    if (!cancelling) return;
    try {
      await cancelling;
      if (!shown.current) return;
      // What was found before the cancel stays in the table.
      mine.batches.flush();
    } catch (failure) {
      console.error('Error cancelling detection:', failure);
    }
  }, []);

  const rescan = useCallback(async () => {
    try {
      await clearDetectionCache();
    } catch (failure) {
      console.error('Error clearing cache:', failure);
      window.alert(`Error clearing cache: ${failureText(failure)}`);
      return;
    }
    if (!shown.current) return;
    dispatch({ type: 'found', records: [] });
    runDetection(true);
  }, [runDetection]);

  useEffect(() => {
    shown.current = true;
    const inFlight = runs.current;
    const timer = setTimeout(() => runDetection(false), AUTO_DETECT_DELAY_MS);
    return () => {
      shown.current = false;
      clearTimeout(timer);
      // The shell's run goes on and caches its list; this screen just stops hearing of it.
      for (const mine of inFlight) {
        mine.batches.stop();
        mine.run.end();
      }
      inFlight.clear();
    };
  }, [runDetection]);

  return { ...state, detect: () => runDetection(true), cancel, rescan };
}
