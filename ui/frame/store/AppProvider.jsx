import { useEffect, useMemo, useReducer, useRef } from 'react';

import { AppContext } from './AppContext.js';
import { appReducer } from './appReducer.js';
import { ActionTypes, initialState } from './appState.js';
import { getDefaultOutputPath } from './defaultOutputPath.js';

function storeActions(dispatch) {
  const send = (type) => (payload) => dispatch({ type, payload });
  return {
    setScreen: send(ActionTypes.SET_SCREEN),
    setPstFiles: send(ActionTypes.SET_PST_FILES),
    addPstFile: send(ActionTypes.ADD_PST_FILE),
    removePstFile: send(ActionTypes.REMOVE_PST_FILE),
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
  const actions = useMemo(() => storeActions(dispatch), []);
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
