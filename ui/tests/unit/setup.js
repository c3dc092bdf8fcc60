import { afterEach } from 'vitest';
import { cleanup } from '@testing-library/react';

afterEach(() => {
  cleanup();
  delete window.__CALYVEX_BRIDGE__;
  delete window.__CALYVEX_MOCK__;
});
