import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { EXPLORER_STATE_KEYS } from '../../explorer/explorerStorage.js';
import AppProvider from './AppProvider.jsx';
import { useApp } from '../../frame/store/useApp.js';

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
    const { result } = renderHook(() => useApp(), { wrapper: AppProvider });
    expect(result.current.exportSettings.outputPath).toBe('');
    await waitFor(() => expect(result.current.exportSettings.outputPath).toBe('/home/u/Desktop/ics-export'));
    expect(result.current.currentScreen).toBe('add_pst');
    expect(typeof result.current.resetState).toBe('function');
  });

  it('leaves the output folder empty when the desktop cannot be found', async () => {
    window.__CALYVEX_BRIDGE__ = { label: 'main', invoke: () => Promise.reject('no desktop'), listen: () => Promise.resolve(() => {}) };
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { result } = renderHook(() => useApp(), { wrapper: AppProvider });
    await waitFor(() => expect(error).toHaveBeenCalledWith('Error getting default output path:', 'no desktop'));
    expect(result.current.exportSettings.outputPath).toBe('');
  });

  it('refuses useApp outside the provider', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useApp())).toThrow('useApp must be used within an AppProvider');
    error.mockRestore();
  });
  describe('removing a file', () => {
    const file = (id) => ({ id, name: `${id}.ics`, path: `/home/u/${id}.ics`, size: 10, status: 'ready', error: null });

    function storeWithChosenFile() {
      window.__CALYVEX_BRIDGE__ = { label: 'main', invoke: () => Promise.resolve(''), listen: () => Promise.resolve(() => {}) };
      const { result } = renderHook(() => useApp(), { wrapper: AppProvider });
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
});
