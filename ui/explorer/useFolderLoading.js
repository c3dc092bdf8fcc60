/**
 * Loading a folder's items through the streamed extraction, with its progress dialog and cancel. Each load is a
 * record of its own: its listeners, its timers, its run identifier and the items it received. Only the load that
 * is current may change the screen, so a load that a newer one replaced can answer late without effect.
 */
import { useCallback, useEffect, useRef, useState } from 'react';

import { cancelPstConversion, extractFolderMessages } from '../backend/backendApi.js';
import { listenToExtraction } from '../backend/extractEvents.js';
import { failureMessage } from './attachmentActions.js';
import { writeSelectedFolder } from './explorerStorage.js';
import { hasItemsToLoad } from './folderTree.js';

export const LONG_LOAD_NOTICE_MS = 3_000_000;
export const LONG_LOAD_NOTICE =
  'Loading is taking longer than expected. The folder may contain a very large number of messages. Please wait or cancel the operation.';
// Batches of items come faster than the eye needs them: the store takes what arrived at most once per pause.
const ITEM_FLUSH_MS = 100;

const INITIAL_PROGRESS = { current: 0, total: 0, cancelled: false, message: '' };
const whole = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

function newLoad(path, folder) {
  return {
    path,
    folder,
    folderId: folder.Id,
    extractionId: null,
    cancelled: false,
    received: [],
    // Events that came before this load's run was known, by the run they name.
    early: new Map(),
    stopListening: null,
    noticeTimer: null,
    flushTimer: null,
  };
}

// The folder's own count when it gives one, so that a cancelled load can say how much of the folder it shows.
const unfinishedLoad = (load, outcome, folder) => ({
  path: load.path,
  folderId: load.folderId,
  outcome,
  received: load.received.length,
  total: typeof folder?.ContentCount === 'number' && folder.ContentCount > 0 ? folder.ContentCount : null,
});

async function stopRun(extractionId) {
  try {
    await cancelPstConversion(extractionId);
  } catch (error) {
    console.error('Failed to cancel extraction:', error);
  }
}

function release(load) {
  clearTimeout(load.noticeTimer);
  clearTimeout(load.flushTimer);
  load.noticeTimer = null;
  load.flushTimer = null;
  const stop = load.stopListening;
  load.stopListening = null;
  if (stop) stop();
}

/**
 * @param {object} store the screen's view of the store: sourceFile, selectedFolder, messages, selectFolder,
 *   setMessages, and clearSelectedItem (the screen's own selection)
 */
export function useFolderLoading({ sourceFile, selectedFolder, messages, selectFolder, setMessages, clearSelectedItem }) {
  const [isLoadingFolder, setIsLoadingFolder] = useState(false);
  const [loadingFolderId, setLoadingFolderId] = useState(null);
  const [extractionProgress, setExtractionProgress] = useState(INITIAL_PROGRESS);
  const [showProgressDialog, setShowProgressDialog] = useState(false);
  const [loadingNotice, setLoadingNotice] = useState(null);
  const [currentExtractionId, setCurrentExtractionId] = useState(null);
  // The folder whose last load was cancelled or failed ({path, folderId, outcome: 'cancelled' | 'failed', received,
  // total}); it may be loaded again, and the list says which of the two happened.
  const [unfinished, setUnfinished] = useState(null);
  const current = useRef(null);

  // Leaving the screen ends the listening and the timers; the run's answer still fills the store.
  useEffect(() => () => current.current && release(current.current), []);

  const flush = useCallback(
    (load) => {
      clearTimeout(load.flushTimer);
      load.flushTimer = null;
      setMessages([...load.received]);
    },
    [setMessages],
  );

  const takeItems = useCallback(
    (load, payload) => {
      if (!Array.isArray(payload.items)) return;
      for (const item of payload.items) if (item !== undefined && item !== null) load.received.push(item);
      if (!load.flushTimer) load.flushTimer = setTimeout(() => flush(load), ITEM_FLUSH_MS);
    },
    [flush],
  );

  const takeProgress = useCallback(
    (payload) =>
      setExtractionProgress({
        current: whole(payload.current),
        total: whole(payload.total),
        cancelled: false,
        message: typeof payload.message === 'string' ? payload.message : '',
      }),
    [],
  );

  // An event of this load's run, or one kept until that run is known.
  const accepts = useCallback((load, payload, kind) => {
    if (current.current !== load || load.cancelled) return false;
    if (load.extractionId === null) {
      const id = payload.extractionId;
      if (!load.early.has(id)) load.early.set(id, []);
      load.early.get(id).push([kind, payload]);
      return false;
    }
    return payload.extractionId === load.extractionId;
  }, []);

  const onStarted = useCallback(
    (load, payload) => {
      if (current.current !== load || load.extractionId !== null) return;
      // Another run's start: this load's run is the one for its own file and folder.
      if (payload.pstFilePath !== load.path || payload.folderId !== load.folderId) return;
      load.extractionId = payload.extractionId;
      setCurrentExtractionId(payload.extractionId);
      const kept = load.early.get(payload.extractionId) || [];
      load.early.clear();
      if (load.cancelled) {
        // Cancelled before its run was known: the run is stopped now that it can be named.
        stopRun(payload.extractionId);
        return;
      }
      for (const [kind, early] of kept) {
        if (kind === 'items') takeItems(load, early);
        else takeProgress(early);
      }
    },
    [takeItems, takeProgress],
  );

  const loadFolderMessages = useCallback(
    async (folder) => {
      if (!sourceFile || !folder) return;
      const path = sourceFile.path;
      const again = unfinished && unfinished.path === path && unfinished.folderId === folder.Id;
      if (selectedFolder && selectedFolder.Id === folder.Id && messages.length > 0 && !again) return;

      if (current.current) release(current.current);
      const load = newLoad(path, folder);
      current.current = load;
      const withDialog = hasItemsToLoad(folder);
      setLoadingFolderId(folder.Id);
      setIsLoadingFolder(true);
      setShowProgressDialog(withDialog);
      clearSelectedItem();
      setExtractionProgress({ ...INITIAL_PROGRESS, message: 'Initializing...' });
      setLoadingNotice(null);
      setCurrentExtractionId(null);
      setUnfinished(null);
      if (withDialog) setMessages([]);
      selectFolder(folder);
      writeSelectedFolder(folder.Id, path);

      let answer = null;
      let failure = null;
      try {
        const stop = await listenToExtraction({
          onStarted: (payload) => onStarted(load, payload),
          onItems: (payload) => accepts(load, payload, 'items') && takeItems(load, payload),
          onProgress: (payload) => accepts(load, payload, 'progress') && takeProgress(payload),
        });
        if (current.current !== load) {
          stop();
          return;
        }
        load.stopListening = stop;
        load.noticeTimer = setTimeout(() => {
          if (current.current === load && !load.cancelled) setLoadingNotice(LONG_LOAD_NOTICE);
        }, LONG_LOAD_NOTICE_MS);
        answer = await extractFolderMessages(path, folder.Id);
        if (answer?.Error) failure = answer.Error;
      } catch (error) {
        failure = failureMessage(error) ?? 'Failed to load folder messages';
      }
      release(load);
      if (current.current !== load) return;
      current.current = null;

      if (failure === null) {
        // The shell leaves the items out of the answer when every one of them came in the batches; when it holds
        // them, the batches missed some.
        const answered = Array.isArray(answer?.Messages) ? answer.Messages : [];
        const items = answered.length > load.received.length ? answered : [...load.received];
        const count = items.length || whole(answer?.TotalMessages);
        setExtractionProgress({ current: count, total: count, cancelled: false, message: 'Completed' });
        setMessages(items);
        setLoadingNotice(null);
        setUnfinished(null);
      } else {
        if (!load.cancelled) setLoadingNotice(failure);
        setMessages([...load.received]);
        setUnfinished(unfinishedLoad(load, load.cancelled ? 'cancelled' : 'failed', folder));
      }
      if (!load.cancelled) {
        setIsLoadingFolder(false);
        setShowProgressDialog(false);
      }
      setLoadingFolderId(null);
      setCurrentExtractionId(null);
    },
    [sourceFile, selectedFolder, messages, unfinished, selectFolder, setMessages, clearSelectedItem, accepts, onStarted, takeItems, takeProgress],
  );

  const handleCancelExtraction = useCallback(async () => {
    const load = current.current;
    if (!load || load.cancelled) return;
    load.cancelled = true;
    setExtractionProgress((progress) => ({ ...progress, cancelled: true, message: 'Cancelling...' }));
    if (load.extractionId) await stopRun(load.extractionId);
    clearTimeout(load.noticeTimer);
    if (current.current === load) {
      // What arrived before the cancel stays in the list.
      flush(load);
      setUnfinished(unfinishedLoad(load, 'cancelled', load.folder));
    }
    setIsLoadingFolder(false);
    setShowProgressDialog(false);
    setLoadingNotice(null);
    setCurrentExtractionId(null);
  }, [flush]);

  // Another file is chosen: the load under way is stopped and forgotten at once, so the new file's load can start.
  const abandonLoad = useCallback(() => {
    const load = current.current;
    if (!load) return;
    load.cancelled = true;
    release(load);
    current.current = null;
    if (load.extractionId) stopRun(load.extractionId);
    setIsLoadingFolder(false);
    setShowProgressDialog(false);
    setLoadingFolderId(null);
    setLoadingNotice(null);
    setCurrentExtractionId(null);
    setUnfinished(null);
  }, []);

  return {
    isLoadingFolder,
    loadingFolderId,
    extractionProgress,
    showProgressDialog,
    loadingNotice,
    setLoadingNotice,
    currentExtractionId,
    unfinished,
    loadFolderMessages,
    handleCancelExtraction,
    abandonLoad,
  };
}
