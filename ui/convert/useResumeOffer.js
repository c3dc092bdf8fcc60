import { useCallback, useEffect, useRef, useState } from 'react';

import { checkResumeAvailable, readLogs, readResumeDetails } from '../backend/backendApi.js';
import { useAppActions, useAppState } from '../frame/store/useApp.js';
import { readyFiles } from './conversionRules.js';
import { engineFormatName, outputFormats } from './outputFormats.js';

/** The tile of an engine format name ("EML" is the tile "eml"), or null when no tile sends it. */
const tileOf = (formatName) => outputFormats.find(({ id }) => engineFormatName(id) === formatName)?.id ?? null;

/**
 * Whether to offer "Resume Conversion": asked of the shell once when the screen is shown (a checkpoint for the first
 * ready file, else the first file; without files, whether the engine log has lines), not again while it stays but
 * after a cancel that left a checkpoint. An offer names the interrupted run (`offeredRun`: its engine format name and
 * output folder) when its checkpoint can be read, and the format tiles show that run's format while it is offered.
 */
export function useResumeOffer() {
  const pstFiles = useAppState((state) => state.pstFiles);
  const { updateExportSettings } = useAppActions();
  // The files as the screen was shown: later changes to the list do not ask again.
  const filesWhenShown = useRef(pstFiles);
  const [canResume, setCanResume] = useState(false);
  const [isResuming, setIsResuming] = useState(false);
  const [offeredRun, setOfferedRun] = useState(null);

  const offerRun = useCallback(
    (details) => {
      const run = details ? { format: details.Format, folder: details.OutputDirectory } : null;
      setOfferedRun(run);
      setCanResume(true);
      const tile = run && tileOf(run.format);
      if (tile) updateExportSettings({ format: tile });
    },
    [updateExportSettings],
  );

  useEffect(() => {
    let shown = true;
    const loadResumeState = async () => {
      try {
        const logs = await readLogs();
        const files = filesWhenShown.current;
        const file = readyFiles(files)[0] ?? files[0];
        if (file?.path) {
          const { available } = await checkResumeAvailable(file.path);
          if (!available) {
            if (shown) setCanResume(false);
            return;
          }
          const details = await readResumeDetails(file.path);
          if (shown) offerRun(details?.InputPath === file.path ? details : null);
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
  }, [offerRun]);

  /** A cancel left this checkpoint: "Resume Conversion" goes on with it, also after a resume that was cancelled. */
  const offerAfterCancel = useCallback(
    (details) => {
      setIsResuming(false);
      offerRun(details);
    },
    [offerRun],
  );

  return { canResume, isResuming, setIsResuming, offeredRun, offerAfterCancel };
}
