import { CircleHelp, Moon, Sun } from 'lucide-react';
import { useCallback, useState } from 'react';

import { productName } from '../settings/appSettings.js';
import AboutModal from './AboutModal.jsx';
import HeaderButton from './HeaderButton.jsx';
import { headerIconClass } from './headerStyles.js';
import HelpModal from './HelpModal.jsx';
import LanguageMenu from './language/LanguageMenu.jsx';
import MainMenu from './MainMenu.jsx';
import { useLanguage } from './language/useLanguage.js';
import { useTheme } from './theme/useTheme.js';

/** The band under the title bar: product name and subtitle, language, theme, help and the main menu. */
export default function Header() {
  const { isDark, toggleTheme } = useTheme();
  const { t } = useLanguage();
  const [languageMenuOpen, setLanguageMenuOpen] = useState(false);
  const [mainMenuOpen, setMainMenuOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);

  const closeLanguageMenu = useCallback(() => setLanguageMenuOpen(false), []);
  const closeMainMenu = useCallback(() => setMainMenuOpen(false), []);
  const themeLabel = isDark ? 'Switch to light mode' : 'Switch to dark mode';
  const ThemeIcon = isDark ? Sun : Moon;

  return (
    <>
      <header className="flex w-full shrink-0 items-center justify-between border-b border-gray-200 bg-white px-4 py-1 dark:border-gray-700 dark:bg-gray-800">
        <div className="flex items-center gap-3">
          <div className="flex h-10 w-10 items-center justify-center">
            <img src="/logo.png" alt="Fennoway Logo" className="h-10 w-10" />
          </div>
          <div>
            <div className="text-lg font-semibold text-gray-900 dark:text-gray-100">{productName}</div>
            <div className="text-xs text-gray-500 dark:text-gray-400" data-testid="header-subtitle">
              {t('header.subtitle')}
            </div>
          </div>
        </div>
        <div className="flex items-center gap-2">
          <LanguageMenu
            isOpen={languageMenuOpen}
            onToggle={() => setLanguageMenuOpen((open) => !open)}
            onClose={closeLanguageMenu}
          />
          <HeaderButton label={themeLabel} onClick={toggleTheme}>
            <ThemeIcon aria-hidden="true" className={headerIconClass} data-icon={isDark ? 'sun' : 'moon'} />
          </HeaderButton>
          <HeaderButton label="Help" onClick={() => setHelpOpen(true)}>
            <CircleHelp aria-hidden="true" className={headerIconClass} />
          </HeaderButton>
          <MainMenu
            isOpen={mainMenuOpen}
            onToggle={() => setMainMenuOpen((open) => !open)}
            onClose={closeMainMenu}
            onAbout={() => setAboutOpen(true)}
          />
        </div>
      </header>
      <HelpModal isOpen={helpOpen} onClose={() => setHelpOpen(false)} />
      <AboutModal isOpen={aboutOpen} onClose={() => setAboutOpen(false)} />
    </>
  );
}
