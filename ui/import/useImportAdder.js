import { useCallback, useRef } from 'react';

import { explorePstFile } from '../backend/backendApi.js';
import { statPath } from '../backend/discoveryCommands.js';
import { useAppActions, useAppRecord } from '../frame/store/useApp.js';
import { useLanguage } from '../frame/language/useLanguage.js';
import { hasPathSeparator, newEntryId } from './importCandidates.js';
import { validationErrorText } from './validationError.js';

/** A file's size from the file system (null when the record has none); rejects when the path cannot be read. */
export async function statSize(path) {
  const info = await statPath(path);
  return typeof info?.size === 'number' ? info.size : null;
}

/** A file's size from the file system, or null when it cannot be had. */
export const sizeFromStat = (path) => statSize(path).catch(() => null);

/** What an entry shows for a path that names no regular file, in the engine's own words for such a file. */
export const NOT_A_REGULAR_FILE_TEXT = 'Cannot open calendar file: Not a regular file';

/**
 * The file system's word on a path before the engine is asked: its size, and whether it names something other than
 * a regular file (a folder, a named pipe or a device, also through a link), which the engine could only wait on. A
 * path the file system does not answer for is left to the engine.
 */
export async function statCandidate(path) {
  try {
    const info = await statPath(path);
    return { size: typeof info?.size === 'number' ? info.size : null, notRegular: info?.isFile === false };
  } catch {
    return { size: null, notRegular: false };
  }
}

/** Has the engine open a file once: ready with its folder tree, or the error it gave. */
export async function validateFile(path) {
  try {
    const result = await explorePstFile(path);
    if (typeof result?.Error === 'string' && result.Error !== '') throw new Error(result.Error);
    return { status: 'ready', error: null, folderTree: result };
  } catch (failure) {
    return { status: 'error', error: validationErrorText(failure), folderTree: null };
  }
}

/**
 * The adding step: turns candidates into entries of the store's file list, one after the other, each validated by
 * the engine before the next is taken (`addCandidates` resolves when every candidate is done). Entries are removed
 * through `removeEntry`, so that a removal during a validation is not undone when the validation ends.
 */
export function useImportAdder() {
  const { addPstFile, removePstFile } = useAppActions();
  // The store as it is now, to find an earlier entry of the same path.
  const record = useAppRecord();
  const { t } = useLanguage();
  // The entries whose validation is under way, id -> path. One that leaves this map (removed, or replaced by a
  // newer addition of its path) is not added back when its validation ends.
  const validating = useRef(new Map());

  const removeEntry = useCallback(
    (id) => {
      validating.current.delete(id);
      removePstFile(id);
    },
    [removePstFile],
  );

  const addCandidates = useCallback(
    async (candidates) => {
      for (const candidate of candidates) {
        const entry = {
          id: newEntryId(candidate.name),
          name: candidate.name,
          path: candidate.path,
          size: candidate.size || null,
          status: 'validating',
          error: null,
          lastModified: candidate.lastModified,
          folderTree: null,
        };
        if (!candidate.path) {
          const error = t('import_screen.error_path_not_accessible');
          addPstFile({ ...entry, path: 'Path not accessible', status: 'error', error });
          continue;
        }
        if (!hasPathSeparator(candidate.path)) {
          addPstFile({ ...entry, status: 'error', error: t('import_screen.error_invalid_path') });
          continue;
        }
        const stat = await statCandidate(entry.path);
        if (entry.size === null) entry.size = stat.size;
        const earlier = record().pstFiles.find((file) => file.path === entry.path);
        if (earlier) removeEntry(earlier.id);
        for (const [id, path] of validating.current) if (path === entry.path) validating.current.delete(id);
        validating.current.set(entry.id, entry.path);
        addPstFile(entry);

        const outcome = stat.notRegular
          ? { status: 'error', error: NOT_A_REGULAR_FILE_TEXT, folderTree: null }
          : await validateFile(entry.path);
        if (!validating.current.delete(entry.id)) continue;
        // Added anew rather than changed in place, so a validated file stands at the end of the list.
        removePstFile(entry.id);
        addPstFile({ ...entry, ...outcome });
      }
    },
    [t, record, addPstFile, removePstFile, removeEntry],
  );

  return { addCandidates, removeEntry };
}
