import { useRef } from 'react';

import HeaderButton from '../HeaderButton.jsx';
import LanguageIcon from './LanguageIcon.jsx';
import { menuEntryClass, menuPanelClass } from '../headerStyles.js';
import { languageButtonText, languageMenuEntries } from './languageMenuEntries.js';
import { useLanguage } from './useLanguage.js';
import { useOutsidePress } from '../useOutsidePress.js';

/** The language button and its menu of the seven languages. */
export default function LanguageMenu({ isOpen, onToggle, onClose }) {
  const { language, changeLanguage, t } = useLanguage();
  const container = useRef(null);
  useOutsidePress(isOpen, container, onClose);

  const choose = (code) => {
    changeLanguage(code);
    onClose();
  };

  const shown = languageButtonText(language);
  return (
    <div ref={container} className="language-dropdown-container relative">
      <HeaderButton label="Change language" name={`${shown}: Change language`} expanded={isOpen} onClick={onToggle}>
        <LanguageIcon className="h-4 w-4 text-gray-600 dark:text-gray-400" />
        <span className="ml-1 text-xs font-medium text-gray-600 dark:text-gray-400">{shown}</span>
      </HeaderButton>
      {isOpen && (
        <div className={`${menuPanelClass} w-32`} role="menu">
          {languageMenuEntries.map(({ code, key }) => (
            <button
              key={code}
              type="button"
              role="menuitemradio"
              aria-checked={code === language}
              data-language={code}
              className={menuEntryClass(code === language)}
              onClick={() => choose(code)}
            >
              {t(key)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
