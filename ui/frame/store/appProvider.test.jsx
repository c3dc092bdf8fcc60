import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import AppProvider from './AppProvider.jsx';
import { useApp } from './useApp.js';

describe('AppProvider', () => {
  afterEach(() => {
    cleanup();
    delete window.__CALYVEX_BRIDGE__;
    vi.restoreAllMocks();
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
});
