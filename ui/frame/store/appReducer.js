import { ActionTypes, initialState } from './appState.js';

// A re-import of the same path replaces the earlier entry in place, so the list keeps its order.
function addOrReplace(files, entry) {
  const index = files.findIndex((file) => file.path === entry.path);
  if (index === -1) return [...files, entry];
  const next = [...files];
  next[index] = entry;
  return next;
}

function removeFile(state, id) {
  const pstFiles = state.pstFiles.filter((file) => file.id !== id);
  if (!state.selectedFile || state.selectedFile.id !== id) return { ...state, pstFiles };
  return {
    ...state,
    pstFiles,
    selectedFile: null,
    folderTree: null,
    selectedFolder: null,
    messages: [],
    selectedMessage: null,
  };
}

/**
 * The state that follows an action. Every known action gives a new record; fields it does not name keep their
 * references, and nothing is changed in place.
 */
export function appReducer(state, action) {
  const { type, payload } = action;
  switch (type) {
    case ActionTypes.SET_SCREEN:
      return { ...state, currentScreen: payload };
    case ActionTypes.SET_PST_FILES:
      return { ...state, pstFiles: payload };
    case ActionTypes.ADD_PST_FILE:
      return { ...state, pstFiles: addOrReplace(state.pstFiles, payload) };
    case ActionTypes.REMOVE_PST_FILE:
      return removeFile(state, payload);
    case ActionTypes.SELECT_FILE:
      return { ...state, selectedFile: payload };
    case ActionTypes.SET_FOLDER_TREE:
      return { ...state, folderTree: payload };
    case ActionTypes.SELECT_FOLDER:
      return { ...state, selectedFolder: payload };
    case ActionTypes.SET_MESSAGES:
      return { ...state, messages: payload };
    case ActionTypes.SELECT_MESSAGE:
      return { ...state, selectedMessage: payload };
    case ActionTypes.SET_LOADING:
      return { ...state, isLoading: payload };
    case ActionTypes.SET_ERROR:
      return { ...state, error: payload };
    case ActionTypes.UPDATE_EXPORT_SETTINGS:
      // One level deep: a nested `filters` or `options` in the payload replaces the stored record whole.
      return { ...state, exportSettings: { ...state.exportSettings, ...payload } };
    case ActionTypes.RESET_STATE:
      return { ...initialState };
    default:
      return state;
  }
}
