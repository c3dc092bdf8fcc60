import js from '@eslint/js';
import react from 'eslint-plugin-react';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

// Only ui/backend/ talks to the shell: every other module reaches it through the backend's named calls, so a
// command's name and arguments are written in one place.
const BRIDGE_ONLY_THROUGH_BACKEND = {
  patterns: [
    {
      group: ['**/frame/bridge.js', './bridge.js'],
      message: 'Call the shell through a module of ui/backend/, not the bridge itself.',
    },
  ],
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
    settings: { react: { version: '18.3' } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      // Props are plain objects documented where they are read; the interface has no prop-types.
      'react/prop-types': 'off',
      'no-restricted-imports': ['error', BRIDGE_ONLY_THROUGH_BACKEND],
    },
  },
  {
    // The backend is the bridge's one client.
    files: ['backend/**/*.js'],
    rules: { 'no-restricted-imports': 'off' },
  },
  {
    // The bridge's own test drives it directly.
    files: ['frame/bridge.test.js'],
    rules: { 'no-restricted-imports': 'off' },
  },
  {
    files: ['**/*.test.{js,jsx}', 'tests/**/*.js', '*.config.js', 'tools/**/*.js'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
  },
];
