import { readdirSync } from 'node:fs';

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

  // A folder of components left out of the scan loses its classes from the built stylesheet: the layout falls apart
  // without a single error.
  it('takes its classes from every folder that holds components', () => {
    const ui = import.meta.dirname;
    const folders = readdirSync(ui, { withFileTypes: true })
      .filter((entry) => entry.isDirectory() && !['node_modules', 'dist', 'tests'].includes(entry.name))
      .map((entry) => entry.name)
      .filter((name) => readdirSync(`${ui}/${name}`, { recursive: true }).some((file) => String(file).endsWith('.jsx')));
    expect(folders).toContain('app');
    const scanned = config.content.join(' ');
    for (const folder of folders) expect(scanned, folder).toMatch(new RegExp(`[{,/]${folder}[,}/]`));
  });
});
