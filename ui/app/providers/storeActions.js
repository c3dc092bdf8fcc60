import { clearExplorerState } from '../../explorer/explorerStorage.js';
import { ActionTypes } from '../../frame/store/appState.js';

/** The store's named changes, each one action of its reducer. */
export function storeActions(store) {
  const send = (type) => (payload) => store.dispatch({ type, payload });
  return {
    setScreen: send(ActionTypes.SET_SCREEN),
    setPstFiles: send(ActionTypes.SET_PST_FILES),
    addPstFile: send(ActionTypes.ADD_PST_FILE),
    removePstFile: (id) => {
      // The Explorer's saved tree and selection describe the chosen file, so they go with it. The write is done
      // here, so the reducer stays a pure function of its state.
      if (store.getState().selectedFile?.id === id) clearExplorerState();
      store.dispatch({ type: ActionTypes.REMOVE_PST_FILE, payload: id });
    },
    selectFile: send(ActionTypes.SELECT_FILE),
    setFolderTree: send(ActionTypes.SET_FOLDER_TREE),
    selectFolder: send(ActionTypes.SELECT_FOLDER),
    setMessages: send(ActionTypes.SET_MESSAGES),
    selectMessage: send(ActionTypes.SELECT_MESSAGE),
    setLoading: send(ActionTypes.SET_LOADING),
    setError: send(ActionTypes.SET_ERROR),
    updateExportSettings: send(ActionTypes.UPDATE_EXPORT_SETTINGS),
    resetState: () => store.dispatch({ type: ActionTypes.RESET_STATE }),
  };
}
