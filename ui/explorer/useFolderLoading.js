/**
 * Loading a folder's items through the streamed extraction, with its progress dialog and cancel. Each load is a
 * record of its own: its run (which hears the extraction's events and knows its identifier), the batches of items
 * it received, and its notice timer. What the screen shows of the loads is one reducer.
 */
import { useCallback, useEffect, useReducer, useRef } from 'react';

import { cancelPstConversion, extractFolderMessages } from '../backend/backendApi.js';
import { onExtractItems, onExtractProgress, onExtractStarted } from '../backend/extractEvents.js';
import { itemBatches, openRun } from '../backend/runProtocol.js';
import { failureMessage } from './attachmentActions.js';
import { writeSelectedFolder } from './explorerStorage.js';
import { hasItemsToLoad } from './folderTree.js';

export const LONG_LOAD_NOTICE_MS = 3_000_000;
export const LONG_LOAD_NOTICE =
  'Loading is taking longer than expected. The folder may contain a very large number of messages. Please wait or cancel the operation.';

const INITIAL_PROGRESS = { current: 0, total: 0, cancelled: false, message: '' };
const whole = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

const initialLoading = {
  isLoadingFolder: false,
  loadingFolderId: null,
  extractionProgress: INITIAL_PROGRESS,
  showProgressDialog: false,
  loadingNotice: null,
  currentExtractionId: null,
  // The folder whose last load was cancelled or failed ({path, folderId, outcome: 'cancelled' | 'failed', received,
  // total}); it may be loaded again, and the list says which of the two happened.
  unfinished: null,
};

// What no load under way shows: no folder loading, no dialog, no run.
const idle = (state) => ({ ...state, isLoadingFolder: false, showProgressDialog: false, currentExtractionId: null });

/**
 * @param {typeof initialLoading} state
 * @param {{ type: string } & object} action one of:
 *   started {folderId, withDialog}       a load began
 *   known {id}                           the shell announced the load's run
 *   counted {payload}                    the run's progress
 *   notice {text}                        a text for the list's notice, or null
 *   answered {count, failure, cancelled, unfinished}  the load's call returned: `count` items when it succeeded,
 *                                        else its failure (shown unless the load was cancelled)
 *   cancelling / cancelled {unfinished}  the cancel was pressed / has ended the run; `unfinished` when the load is
 *                                        still the screen's
 *   abandoned                            another file was chosen
 */
function loadingReducer(state, action) {
  switch (action.type) {
    case 'started':
      return {
        ...state,
        loadingFolderId: action.folderId,
        isLoadingFolder: true,
        showProgressDialog: action.withDialog,
        extractionProgress: { ...INITIAL_PROGRESS, message: 'Initializing...' },
        loadingNotice: null,
        currentExtractionId: null,
        unfinished: null,
      };
    case 'known':
      return { ...state, currentExtractionId: action.id };
    case 'counted':
      return {
        ...state,
        extractionProgress: {
          current: whole(action.payload.current),
          total: whole(action.payload.total),
          cancelled: false,
          message: typeof action.payload.message === 'string' ? action.payload.message : '',
        },
      };
    case 'notice':
      return { ...state, loadingNotice: action.text };
    case 'answered': {
      const next =
        action.failure === null
          ? {
              ...state,
              extractionProgress: { current: action.count, total: action.count, cancelled: false, message: 'Completed' },
              loadingNotice: null,
              unfinished: null,
            }
          : {
              ...state,
              loadingNotice: action.cancelled ? state.loadingNotice : action.failure,
              unfinished: action.unfinished,
            };
      // A cancelled load has left its dialog already.
      const ended = action.cancelled ? next : { ...next, isLoadingFolder: false, showProgressDialog: false };
      return { ...ended, loadingFolderId: null, currentExtractionId: null };
    }
    case 'cancelling':
      return { ...state, extractionProgress: { ...state.extractionProgress, cancelled: true, message: 'Cancelling...' } };
    case 'cancelled':
      return {
        ...idle(state),
        loadingNotice: null,
        unfinished: action.unfinished === undefined ? state.unfinished : action.unfinished,
      };
    case 'abandoned':
      return { ...idle(state), loadingFolderId: null, loadingNotice: null, unfinished: null };
    default:
      return state;
  }
}

const EXTRACTION_EVENTS = {
  started: onExtractStarted,
  items: onExtractItems,
  progress: onExtractProgress,
};

// The folder's own count when it gives one, so that a cancelled load can say how much of the folder it shows.
const unfinishedLoad = (load, outcome) => ({
  path: load.path,
  folderId: load.folderId,
  outcome,
  received: load.batches.count(),
  total: typeof load.folder?.ContentCount === 'number' && load.folder.ContentCount > 0 ? load.folder.ContentCount : null,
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
  load.noticeTimer = null;
  load.batches.stop();
  load.run.end();
}

/**
 * @param {object} store the screen's view of the store: sourceFile, selectedFolder, messages, selectFolder,
 *   setMessages, and clearSelectedItem (the screen's own selection)
 */
export function useFolderLoading({ sourceFile, selectedFolder, messages, selectFolder, setMessages, clearSelectedItem }) {
  const [state, dispatch] = useReducer(loadingReducer, initialLoading);
  // The load under way: its run, its batches of items and its notice timer. Only it may change the screen, so a
  // load that a newer one replaced can answer late without effect.
  const current = useRef(null);
  const unfinished = state.unfinished;

  // Leaving the screen ends the listening and the timers; the run's answer still fills the store.
  useEffect(() => () => current.current && release(current.current), []);

  const setLoadingNotice = useCallback((text) => dispatch({ type: 'notice', text }), []);

  // A load's run: announced by a start naming the load's own file and folder.
  const newLoad = useCallback(
    (path, folder) => {
      const load = { path, folder, folderId: folder.Id, noticeTimer: null };
      const ours = () => current.current === load;
      load.batches = itemBatches({ show: setMessages });
      load.run = openRun({
        events: EXTRACTION_EVENTS,
        runIdOf: (payload) => payload.extractionId,
        announcement: {
          kind: 'started',
          matches: (payload) => ours() && payload.pstFilePath === path && payload.folderId === folder.Id,
        },
        onKnown: (id) => ours() && dispatch({ type: 'known', id }),
        onEvent: (kind, payload) => {
          if (!ours()) return;
          if (kind === 'progress') dispatch({ type: 'counted', payload });
          else if (Array.isArray(payload.items)) load.batches.add(payload.items.filter((item) => item !== undefined && item !== null));
        },
        cancelRun: stopRun,
      });
      return load;
    },
    [setMessages],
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
      dispatch({ type: 'started', folderId: folder.Id, withDialog });
      clearSelectedItem();
      if (withDialog) setMessages([]);
      selectFolder(folder);
      writeSelectedFolder(folder.Id, path);

      let answer = null;
      let failure = null;
      try {
        await load.run.ready;
        if (current.current !== load) {
          load.run.end();
          return;
        }
        load.noticeTimer = setTimeout(() => {
          if (current.current === load && !load.run.cancelled()) dispatch({ type: 'notice', text: LONG_LOAD_NOTICE });
        }, LONG_LOAD_NOTICE_MS);
        answer = await extractFolderMessages(path, folder.Id);
        if (answer?.Error) failure = answer.Error;
      } catch (error) {
        failure = failureMessage(error) ?? 'Failed to load folder messages';
      }
      release(load);
      if (current.current !== load) return;
      current.current = null;

      const cancelled = load.run.cancelled();
      if (failure === null) {
        // The shell leaves the items out of the answer when every one of them came in the batches; when it holds
        // them, the batches missed some.
        const answered = Array.isArray(answer?.Messages) ? answer.Messages : [];
        const items = answered.length > load.batches.count() ? answered : load.batches.received();
        setMessages(items);
        dispatch({ type: 'answered', failure, cancelled, count: items.length || whole(answer?.TotalMessages) });
      } else {
        setMessages(load.batches.received());
        dispatch({ type: 'answered', failure, cancelled, unfinished: unfinishedLoad(load, cancelled ? 'cancelled' : 'failed') });
      }
    },
    [sourceFile, selectedFolder, messages, unfinished, newLoad, selectFolder, setMessages, clearSelectedItem],
  );

  const handleCancelExtraction = useCallback(async () => {
    const load = current.current;
    if (!load || load.run.cancelled()) return;
    const cancelling = load.run.cancel();
    dispatch({ type: 'cancelling' });
    if (cancelling) await cancelling;
    clearTimeout(load.noticeTimer);
    if (current.current !== load) {
      dispatch({ type: 'cancelled' });
      return;
    }
    // What arrived before the cancel stays in the list.
    load.batches.flush();
    dispatch({ type: 'cancelled', unfinished: unfinishedLoad(load, 'cancelled') });
  }, []);

  // Another file is chosen: the load under way is stopped and forgotten at once, so the new file's load can start.
  const abandonLoad = useCallback(() => {
    const load = current.current;
    if (!load) return;
    load.run.cancel();
    release(load);
    current.current = null;
    dispatch({ type: 'abandoned' });
  }, []);

  return {
    ...state,
    setLoadingNotice,
    loadFolderMessages,
    handleCancelExtraction,
    abandonLoad,
  };
}
