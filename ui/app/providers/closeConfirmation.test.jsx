import { render, renderHook } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

import CloseConfirmationProvider from './CloseConfirmationProvider.jsx';
import { useCloseConfirmation } from '../../frame/window/useCloseConfirmation.js';

describe('CloseConfirmationProvider', () => {
  it('ends a subscription that was still being set up when the provider went away', async () => {
    let finishListening;
    const stop = vi.fn();
    window.__CALYVEX_BRIDGE__ = {
      label: 'main',
      invoke: () => Promise.resolve(null),
      listen: vi.fn(() => new Promise((resolve) => (finishListening = resolve))),
    };
    const { unmount } = render(<CloseConfirmationProvider>nothing</CloseConfirmationProvider>);
    expect(window.__CALYVEX_BRIDGE__.listen).toHaveBeenCalledWith('show-close-confirmation', expect.any(Function), undefined);
    unmount();
    finishListening(stop);
    await vi.waitFor(() => expect(stop).toHaveBeenCalledTimes(1));
  });

  it('refuses useCloseConfirmation outside the provider', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => useCloseConfirmation())).toThrow(
      'useCloseConfirmation must be used within a CloseConfirmationProvider',
    );
    error.mockRestore();
  });
});
