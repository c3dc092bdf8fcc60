import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import LanguageProvider from './LanguageProvider.jsx';
import ThemeProvider from './ThemeProvider.jsx';
import { useLanguage } from '../../frame/language/useLanguage.js';
import { useTheme } from '../../frame/theme/useTheme.js';

function ThemeProbe() {
  const { isDark, theme, toggleTheme } = useTheme();
  return (
    <button type="button" data-dark={String(isDark)} onClick={toggleTheme}>
      {theme}
    </button>
  );
}

function LanguageProbe() {
  const { language, t, changeLanguage } = useLanguage();
  return (
    <button type="button" data-language={language} onClick={() => changeLanguage('ru')}>
      {t('close_confirmation.title')}
    </button>
  );
}

const throwingStorage = () => ({
  getItem: () => {
    throw new Error('storage refused');
  },
  setItem: () => {
    throw new Error('storage refused');
  },
});

describe('theme and language providers', () => {
  beforeEach(() => {
    localStorage.clear();
    document.documentElement.className = '';
    document.documentElement.setAttribute('lang', 'en');
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it.each([
    ['dark', true],
    ['light', false],
    ['blue', false],
    ['', false],
    [null, false],
  ])('starts from the stored theme %j', (stored, dark) => {
    if (stored !== null) localStorage.setItem('theme', stored);
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    expect(screen.getByRole('button').dataset.dark).toBe(String(dark));
    expect(document.documentElement.classList.contains('dark')).toBe(dark);
    expect(localStorage.getItem('theme')).toBe(dark ? 'dark' : 'light');
  });

  it('toggles the theme back and forth, rewriting the key and the class each time', () => {
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    const button = screen.getByRole('button');
    act(() => button.click());
    expect(button.textContent).toBe('dark');
    expect(localStorage.getItem('theme')).toBe('dark');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    act(() => button.click());
    expect(button.textContent).toBe('light');
    expect(localStorage.getItem('theme')).toBe('light');
    expect(document.documentElement.classList.contains('dark')).toBe(false);
  });

  it.each([
    ['fr', 'fr', "Fermer l'application ?"],
    ['pt', 'pt', 'Close Application?'],
    ['', 'en', 'Close Application?'],
    [null, 'en', 'Close Application?'],
  ])('starts from the stored language %j', (stored, language, title) => {
    if (stored !== null) localStorage.setItem('language', stored);
    render(
      <LanguageProvider>
        <LanguageProbe />
      </LanguageProvider>,
    );
    const button = screen.getByRole('button');
    expect(button.dataset.language).toBe(language);
    expect(button.textContent).toBe(title);
    expect(document.documentElement.getAttribute('lang')).toBe(language);
    expect(localStorage.getItem('language')).toBe(language);
  });

  it('keeps running on the in-memory choices when storage throws', () => {
    vi.stubGlobal('localStorage', throwingStorage());
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    render(
      <ThemeProvider>
        <LanguageProvider>
          <ThemeProbe />
          <LanguageProbe />
        </LanguageProvider>
      </ThemeProvider>,
    );
    const [themeButton, languageButton] = screen.getAllByRole('button');
    act(() => themeButton.click());
    act(() => languageButton.click());
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(document.documentElement.getAttribute('lang')).toBe('ru');
    expect(languageButton.textContent).toBe('Закрыть приложение?');
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it.each([
    [useTheme, 'useTheme must be used within a ThemeProvider'],
    [useLanguage, 'useLanguage must be used within a LanguageProvider'],
  ])('refuses a hook outside its provider', (hook, message) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => renderHook(() => hook())).toThrow(message);
    error.mockRestore();
  });
});
