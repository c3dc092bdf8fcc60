import { useCallback, useRef, useState } from 'react';

import { openCalendarFilesDialog, openFolderDialog, scanFolderForCalendarFiles } from '../backend/discoveryCommands.js';
import { failureText } from './failureText.js';
import { candidateFromFileEntry, candidateFromPath } from './importCandidates.js';
import { sizeFromStat } from './useImportAdder.js';

// The dialog answers a path, a list of paths, or nothing when cancelled.
const pathList = (picked) => (picked == null ? [] : Array.isArray(picked) ? picked : [picked]);

/**
 * The file and folder pickers of manual mode. Only one runs at a time: `busy` holds while a picker's dialog is open
 * and its files are being added.
 */
export function usePickers(addCandidates) {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);

  const exclusively = useCallback(async (work) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await work();
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);

  const importFiles = useCallback(
    () =>
      exclusively(async () => {
        try {
          const paths = pathList(await openCalendarFilesDialog());
          const candidates = [];
          for (const path of paths) candidates.push(candidateFromPath(path, await sizeFromStat(path)));
          await addCandidates(candidates);
        } catch (failure) {
          console.error('Error selecting files:', failure);
        }
      }),
    [exclusively, addCandidates],
  );

  const addFolder = useCallback(
    () =>
      exclusively(async () => {
        try {
          const [folder] = pathList(await openFolderDialog());
          if (!folder) return;
          const records = await scanFolderForCalendarFiles(folder);
          await addCandidates((Array.isArray(records) ? records : []).map((record) => candidateFromFileEntry(record)));
        } catch (failure) {
          console.error('Error scanning folder:', failure);
          window.alert(`Error scanning folder: ${failureText(failure)}`);
        }
      }),
    [exclusively, addCandidates],
  );

  return { busy, importFiles, addFolder };
}
