import { useEffect, useMemo, useReducer, useRef } from 'react';

import { clearExplorerState } from '../../explorer/explorerStorage.js';
import { AppContext } from '../../frame/store/AppContext.js';
import { appReducer } from '../../frame/store/appReducer.js';
import { ActionTypes, initialState } from '../../frame/store/appState.js';
import { getDefaultOutputPath } from '../../frame/store/defaultOutputPath.js';

function storeActions(dispatch, currentState) {
  const send = (type) => (payload) => dispatch({ type, payload });
  return {
    setScreen: send(ActionTypes.SET_SCREEN),
    setPstFiles: send(ActionTypes.SET_PST_FILES),
    addPstFile: send(ActionTypes.ADD_PST_FILE),
    removePstFile: (id) => {
      // The Explorer's saved tree and selection describe the chosen file, so they go with it. The write is done
      // here, so the reducer stays a pure function of its state.
      if (currentState().selectedFile?.id === id) clearExplorerState();
      dispatch({ type: ActionTypes.REMOVE_PST_FILE, payload: id });
    },
    selectFile: send(ActionTypes.SELECT_FILE),
    setFolderTree: send(ActionTypes.SET_FOLDER_TREE),
    selectFolder: send(ActionTypes.SELECT_FOLDER),
    setMessages: send(ActionTypes.SET_MESSAGES),
    selectMessage: send(ActionTypes.SELECT_MESSAGE),
    setLoading: send(ActionTypes.SET_LOADING),
    setError: send(ActionTypes.SET_ERROR),
    updateExportSettings: send(ActionTypes.UPDATE_EXPORT_SETTINGS),
    resetState: () => dispatch({ type: ActionTypes.RESET_STATE }),
  };
}

/** Holds the application store for everything inside it and fills in the default output folder once. */
export default function AppProvider({ children }) {
  const [state, dispatch] = useReducer(appReducer, initialState);
  const latestState = useRef(state);
  latestState.current = state;
  const actions = useMemo(() => storeActions(dispatch, () => latestState.current), []);
  // The lookup runs once per page, also where a development render mounts effects twice.
  const lookedUp = useRef(false);
  const chosenOutputPath = state.exportSettings.outputPath;

  useEffect(() => {
    if (lookedUp.current || chosenOutputPath) return;
    lookedUp.current = true;
    getDefaultOutputPath().then((outputPath) => {
      if (outputPath) actions.updateExportSettings({ outputPath });
    });
  }, [actions, chosenOutputPath]);

  const value = useMemo(() => ({ ...state, ...actions }), [state, actions]);
  return <AppContext.Provider value={value}>{children}</AppContext.Provider>;
}
