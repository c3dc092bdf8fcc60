import { useEffect, useRef, useState } from 'react';

import { checkResumeAvailable, readLogs } from '../backend/backendApi.js';
import { useApp } from '../frame/store/useApp.js';
import { readyFiles } from './conversionRules.js';

/**
 * Whether to offer "Resume Conversion": asked of the shell once when the screen is shown (a checkpoint for the first
 * ready file, else the first file; without files, whether the engine log has lines), not again while it stays.
 */
export function useResumeOffer() {
  const { pstFiles } = useApp();
  // The files as the screen was shown: later changes to the list do not ask again.
  const filesWhenShown = useRef(pstFiles);
  const [canResume, setCanResume] = useState(false);
  const [isResuming, setIsResuming] = useState(false);

  useEffect(() => {
    let shown = true;
    const loadResumeState = async () => {
      try {
        const logs = await readLogs();
        const files = filesWhenShown.current;
        const file = readyFiles(files)[0] ?? files[0];
        if (file?.path) {
          const { available } = await checkResumeAvailable(file.path);
          if (shown) setCanResume(Boolean(available));
        } else if (!file && shown) {
          setCanResume(logs.length > 0);
        }
      } catch (failure) {
        console.error('Failed to load logs:', failure);
        if (shown) setCanResume(false);
      }
    };
    loadResumeState();
    return () => {
      shown = false;
    };
  }, []);

  return { canResume, isResuming, setIsResuming };
}
