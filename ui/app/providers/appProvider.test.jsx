import { act, cleanup, render, renderHook, waitFor } from '@testing-library/react';
import { Profiler, useEffect } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { EXPLORER_STATE_KEYS } from '../../explorer/explorerStorage.js';
import { createAppStore } from '../../frame/store/appStore.js';
import AppProvider from './AppProvider.jsx';
import { useAppActions, useAppState } from '../../frame/store/useApp.js';

// The whole record and the functions, as a test reads them.
function useWholeStore() {
  return { ...useAppState((state) => state), ...useAppActions() };
}

describe('AppProvider', () => {
  afterEach(() => {
    cleanup();
    delete window.__CALYVEX_BRIDGE__;
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
    localStorage.clear();
  });

  it('fills in the default output folder once it is known', async () => {
    window.__CALYVEX_BRIDGE__ = {
      label: 'main',
      invoke: (name) => Promise.resolve(name === 'plugin:path|resolve_directory' ? '/home/u/Desktop' : true),
      listen: () => Promise.resolve(() => {}),
    };
    const { result } = renderHook(() => useWholeStore(), { wrapper: AppProvider });
    expect(result.current.exportSettings.outputPath).toBe('');
    await waitFor(() => expect(result.current.exportSettings.outputPath).toBe('/home/u/Desktop/ics-export'));
    expect(result.current.currentScreen).toBe('add_pst');
    expect(typeof result.current.resetState).toBe('function');
  });

  it('leaves the output folder empty when the desktop cannot be found', async () => {
    window.__CALYVEX_BRIDGE__ = { label: 'main', invoke: () => Promise.reject('no desktop'), listen: () => Promise.resolve(() => {}) };
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result } = renderHook(() => useWholeStore(), { wrapper: AppProvider });
    await waitFor(() => expect(error).toHaveBeenCalledWith('Error getting default output path:', 'no desktop'));
    expect(result.current.exportSettings.outputPath).toBe('');
  });

  it('refuses to read the store outside the provider', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useAppState((state) => state.pstFiles))).toThrow('useApp must be used within an AppProvider');
    error.mockRestore();
  });
  describe('removing a file', () => {
    const file = (id) => ({ id, name: `${id}.ics`, path: `/home/u/${id}.ics`, size: 10, status: 'ready', error: null });

    function storeWithChosenFile() {
      window.__CALYVEX_BRIDGE__ = { label: 'main', invoke: () => Promise.resolve(''), listen: () => Promise.resolve(() => {}) };
      const { result } = renderHook(() => useWholeStore(), { wrapper: AppProvider });
      act(() => {
        result.current.addPstFile(file('a'));
        result.current.addPstFile(file('b'));
        result.current.selectFile(file('a'));
      });
      return result;
    }

    it('drops the saved explorer state with the chosen file, and keeps it when another file goes', () => {
      const result = storeWithChosenFile();
      for (const key of EXPLORER_STATE_KEYS) localStorage.setItem(key, 'saved');

      act(() => result.current.removePstFile('b'));
      for (const key of EXPLORER_STATE_KEYS) expect(localStorage.getItem(key)).toBe('saved');
      expect(result.current.selectedFile.id).toBe('a');

      act(() => result.current.removePstFile('a'));
      for (const key of EXPLORER_STATE_KEYS) expect(localStorage.getItem(key)).toBeNull();
      expect(result.current.selectedFile).toBeNull();
      expect(result.current.pstFiles).toEqual([]);
    });

    it('still clears the selection when storage refuses the second key, leaving the keys after it', () => {
      const result = storeWithChosenFile();
      const removed = [];
      vi.stubGlobal('localStorage', {
        removeItem(key) {
          if (key === EXPLORER_STATE_KEYS[1]) throw new Error('storage refused');
          removed.push(key);
        },
      });
      const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
      act(() => result.current.removePstFile('a'));
      expect(removed).toEqual([EXPLORER_STATE_KEYS[0]]);
      expect(result.current.selectedFile).toBeNull();
      expect(result.current.pstFiles.map((entry) => entry.id)).toEqual(['b']);
      expect(consoleError).toHaveBeenCalledWith('Error clearing explorer state from localStorage:', expect.any(Error));
    });
  });

  describe('reading through selectors', () => {
    // Components that each read one part of the store; a profiler counts the renders of each.
    const List = () => <p>{useAppState((state) => state.messages).length}</p>;
    const Settings = () => useAppState((state) => state.exportSettings) && null;
    const Files = () => useAppState((state) => state.pstFiles) && null;
    function ActionsOnly({ onActions }) {
      const actions = useAppActions();
      useEffect(() => {
        onActions(actions);
      }, [actions, onActions]);
      return null;
    }

    function probes() {
      const renders = { list: 0, settings: 0, files: 0, actionsOnly: 0 };
      let actions = null;
      const counted = (id, element) => (
        <Profiler id={id} onRender={() => (renders[id] += 1)}>
          {element}
        </Profiler>
      );
      const tree = (
        <>
          {counted('list', <List />)}
          {counted('settings', <Settings />)}
          {counted('files', <Files />)}
          {counted(
            'actionsOnly',
            <ActionsOnly
              onActions={(given) => {
                actions = given;
              }}
            />,
          )}
        </>
      );
      return { renders, tree, actions: () => actions };
    }

    it('re-renders only the readers of the items when streamed items are flushed, and only settings readers on a setting', () => {
      window.__CALYVEX_BRIDGE__ = { label: 'main', invoke: () => Promise.resolve(''), listen: () => Promise.resolve(() => {}) };
      const { renders, tree, actions } = probes();
      const view = render(<AppProvider>{tree}</AppProvider>);
      const before = { ...renders };

      for (let flush = 1; flush <= 3; flush += 1) act(() => actions().setMessages(Array.from({ length: flush * 50 }, (_, id) => ({ id }))));
      expect(view.container.textContent).toBe('150');
      expect(renders).toEqual({ ...before, list: before.list + 3 });

      act(() => actions().updateExportSettings({ format: 'pdf' }));
      expect(renders).toEqual({ ...before, list: before.list + 3, settings: before.settings + 1 });
    });

    it('shows a store filled before the page, and looks no output folder up over the one it holds', async () => {
      const invoke = vi.fn(() => Promise.resolve('/home/u/Desktop'));
      window.__CALYVEX_BRIDGE__ = { label: 'main', invoke, listen: () => Promise.resolve(() => {}) };
      const store = createAppStore();
      store.dispatch({ type: 'UPDATE_EXPORT_SETTINGS', payload: { outputPath: '/chosen' } });
      store.dispatch({ type: 'SET_MESSAGES', payload: [{ id: 1 }, { id: 2 }] });
      const { renders, tree } = probes();
      const view = render(<AppProvider store={store}>{tree}</AppProvider>);
      expect(view.container.textContent).toBe('2');
      await act(async () => {});
      expect(invoke).not.toHaveBeenCalled();
      expect(store.getState().exportSettings.outputPath).toBe('/chosen');
      expect(renders.list).toBe(1);
    });
  });
});
