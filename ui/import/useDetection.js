import { useCallback, useEffect, useRef, useState } from 'react';

import {
  cancelDetection,
  clearDetectionCache,
  detectCalendarFiles,
  onDetectItem,
  onDetectProgress,
} from '../backend/discoveryCommands.js';
import { followRun } from '../backend/followRun.js';
import { failureText } from './failureText.js';
import { newDetectionId } from './importCandidates.js';

/** The screen starts a detection by itself this long after it is shown. */
export const AUTO_DETECT_DELAY_MS = 1000;

const NO_PROGRESS = { current: 0, total: 0, message: '' };

/**
 * Found files reach the table at most this often: the first at once, the rest of each interval together, so that
 * thousands of files arriving one by one cost a few renders of the table instead of one each.
 */
export const DETECTED_BATCH_MS = 100;

/**
 * The detection side of the Import screen: the list of detected records, the run in flight with its progress, and
 * the automatic run a second after the screen is shown. `onSuccessfulButtonRun` hears of each run that the user
 * started and that ended well.
 */
export function useDetection({ onSuccessfulButtonRun }) {
  const [detected, setDetected] = useState([]);
  const [detecting, setDetecting] = useState(false);
  const [progress, setProgress] = useState(NO_PROGRESS);
  const currentId = useRef(null);
  const received = useRef([]);
  // Once the screen is left, a run that ends later changes nothing and alerts nothing.
  const shown = useRef(true);
  // The listening of each run in flight.
  const followings = useRef(new Set());
  const buttonRunEnded = useRef(onSuccessfulButtonRun);
  buttonRunEnded.current = onSuccessfulButtonRun;
  // The timer of the current batch interval, and whether files arrived during it.
  const batchTimer = useRef(null);
  const batchWaiting = useRef(false);

  const endBatch = useCallback(() => {
    clearTimeout(batchTimer.current);
    batchTimer.current = null;
    batchWaiting.current = false;
  }, []);

  const showReceived = useCallback(() => {
    if (batchTimer.current !== null) {
      batchWaiting.current = true;
      return;
    }
    setDetected([...received.current]);
    batchTimer.current = setTimeout(() => {
      const waiting = batchWaiting.current;
      endBatch();
      if (waiting && shown.current) showReceived();
    }, DETECTED_BATCH_MS);
  }, [endBatch]);

  const runDetection = useCallback(async (byButton) => {
    const id = newDetectionId();
    currentId.current = id;
    received.current = [];
    setDetecting(true);
    setProgress({ current: 0, total: 0, message: 'Starting detection...' });

    const following = followRun([
      [
        onDetectProgress,
        ({ payload }) => {
          if (payload?.detectionId !== id || !shown.current) return;
          setProgress({ current: payload.current ?? 0, total: payload.total ?? 0, message: payload.message ?? '' });
        },
      ],
      [
        onDetectItem,
        ({ payload }) => {
          if (payload?.detectionId !== id || !payload.item || !shown.current) return;
          received.current.push(payload.item);
          showReceived();
        },
      ],
    ]);
    followings.current.add(following);
    try {
      // Listening first, so that no event of this run can pass before the handlers are in place.
      await following.ready;
      const found = await detectCalendarFiles(id);
      if (!shown.current) return;
      if (Array.isArray(found) && found.length > 0) {
        endBatch();
        setDetected(found);
      } else if (batchWaiting.current) {
        endBatch();
        setDetected([...received.current]);
      }
      if (byButton) buttonRunEnded.current?.();
    } catch (failure) {
      const text = failureText(failure);
      if (!shown.current || text.includes('cancelled')) return;
      console.error(byButton ? 'Error detecting Outlook PST files:' : 'Error auto-detecting Outlook PST files:', failure);
      window.alert(`Error detecting Outlook PST files: ${text}`);
    } finally {
      following.stop();
      followings.current.delete(following);
      if (shown.current) {
        setDetecting(false);
        setProgress(NO_PROGRESS);
      }
    }
  }, [endBatch, showReceived]);

  const cancel = useCallback(async () => {
    const id = currentId.current;
    if (!id) return;
    try {
      await cancelDetection(id);
      if (!shown.current) return;
      endBatch();
      setDetected([...received.current]);
    } catch (failure) {
      console.error('Error cancelling detection:', failure);
    }
  }, [endBatch]);

  const rescan = useCallback(async () => {
    try {
      await clearDetectionCache();
    } catch (failure) {
      console.error('Error clearing cache:', failure);
      window.alert(`Error clearing cache: ${failureText(failure)}`);
      return;
    }
    if (!shown.current) return;
    setDetected([]);
    runDetection(true);
  }, [runDetection]);

  useEffect(() => {
    shown.current = true;
    const inFlight = followings.current;
    const timer = setTimeout(() => runDetection(false), AUTO_DETECT_DELAY_MS);
    return () => {
      shown.current = false;
      clearTimeout(timer);
      endBatch();
      // The shell's run goes on and caches its list; this screen just stops hearing of it.
      for (const following of inFlight) following.stop();
      inFlight.clear();
    };
  }, [runDetection, endBatch]);

  return { detected, detecting, progress, detect: () => runDetection(true), cancel, rescan };
}
