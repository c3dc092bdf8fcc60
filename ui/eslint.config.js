import js from '@eslint/js';
import importPlugin from 'eslint-plugin-import';
import react from 'eslint-plugin-react';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

// The interface's floors, top first. A folder imports only from the floors below its own, so the imports run one
// way: app/ (the root, the providers, the screen switch) over the screens, which share a floor and never import one
// another, over frame/ (what the screens share), over backend/ (the shell's commands and events), over settings/.
const FLOORS = [['app'], ['import', 'explorer', 'convert'], ['frame'], ['backend'], ['settings']];

function floorZones() {
  return FLOORS.flatMap((floor, level) => {
    const above = FLOORS.slice(0, level).flat();
    const below = FLOORS.slice(level + 1).flat();
    return floor.map((folder) => {
      const barred = [...above, ...floor.filter((other) => other !== folder)];
      const allowed = below.length ? below.map((name) => `ui/${name}/`).join(', ') : 'nothing of the interface';
      return {
        target: `./${folder}`,
        from: barred.map((name) => `./${name}`),
        message: `ui/${folder}/ imports only from the floors below it (${allowed}).`,
      };
    });
  }).filter((zone) => zone.from.length > 0);
}

// Only ui/backend/ talks to the shell: every other module reaches it through the backend's named calls, so a
// command's name and arguments are written in one place.
const BRIDGE_ONLY_THROUGH_BACKEND = {
  target: ['./app', './import', './explorer', './convert', './frame', './settings', './main.jsx'],
  from: './backend/bridge.js',
  message: 'Call the shell through a module of ui/backend/, not the bridge itself.',
};

export default [
  { ignores: ['node_modules/**', 'dist/**', 'tests/browser/*/dist/**'] },
  js.configs.recommended,
  react.configs.flat.recommended,
  react.configs.flat['jsx-runtime'],
  {
    files: ['**/*.{js,jsx}'],
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'module',
      parserOptions: { ecmaFeatures: { jsx: true } },
      globals: { ...globals.browser },
    },
    settings: {
      react: { version: '18.3' },
      'import/resolver': { node: { extensions: ['.js', '.jsx'] } },
    },
    plugins: { 'react-hooks': reactHooks, import: importPlugin },
    rules: {
      // The plugin's current rules (refs, purity, immutability, state set in effects...), all as errors.
      ...reactHooks.configs['recommended-latest'].rules,
      'react-hooks/exhaustive-deps': 'error',
      'react-hooks/incompatible-library': 'error',
      'react-hooks/unsupported-syntax': 'error',
      // Props are plain objects documented where they are read; the interface has no prop-types.
      'react/prop-types': 'off',
      // The floors keep the folders' imports one way; within a folder, modules must not import each other round.
      // The rule's shortcut through the whole import graph reads the linted file from disk, and fails on a text
      // linted under a name no file has (as eslint.config.test.js plants them), so each file is followed alone.
      'import/no-cycle': ['error', { disableScc: true }],
      'import/no-restricted-paths': [
        'error',
        { basePath: import.meta.dirname, zones: [...floorZones(), BRIDGE_ONLY_THROUGH_BACKEND] },
      ],
    },
  },
  {
    files: ['**/*.test.{js,jsx}', 'tests/**/*.js', '*.config.js', 'tools/**/*.js'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
  },
];
