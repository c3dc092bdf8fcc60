import { describe, expect, it } from 'vitest';

import ConversionScreen from '../convert/ConversionScreen.jsx';
import ExplorerScreen from '../explorer/ExplorerScreen.jsx';
import ImportScreen from '../import/ImportScreen.jsx';
import { screenFor } from './screenFor.js';

describe('screenFor', () => {
  it.each([
    ['add_pst', ImportScreen],
    ['explorer', ExplorerScreen],
    ['convert', ConversionScreen],
    ['import', ImportScreen],
    ['', ImportScreen],
    ['Explorer', ImportScreen],
    [undefined, ImportScreen],
  ])('shows %j with its screen', (id, screen) => {
    expect(screenFor(id)).toBe(screen);
  });
});
