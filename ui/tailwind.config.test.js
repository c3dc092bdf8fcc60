import { describe, expect, it } from 'vitest';
import resolveConfig from 'tailwindcss/resolveConfig';

import config from './tailwind.config.js';

describe('tailwind configuration', () => {
  it('switches dark variants by class and names blue as the primary scale', () => {
    const resolved = resolveConfig(config);
    expect(resolved.darkMode).toBe('class');
    expect(resolved.theme.colors.primary).toEqual(resolved.theme.colors.blue);
    expect(resolved.theme.colors.primary[600]).toBe('#2563eb');
    expect(resolved.theme.screens).toMatchObject({ sm: '640px', md: '768px' });
  });
});
