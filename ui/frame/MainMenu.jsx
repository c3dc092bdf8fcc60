import { Menu } from 'lucide-react';
import { useRef } from 'react';

import { privacyPolicyUrl } from '../settings/appSettings.js';
import HeaderButton from './HeaderButton.jsx';
import { headerIconClass, menuEntryClass, menuPanelClass } from './headerStyles.js';
import { openInBrowser } from './openInBrowser.js';
import { useLanguage } from './language/useLanguage.js';
import { useOutsidePress } from './useOutsidePress.js';

/** The menu button with About and Privacy Policy. */
export default function MainMenu({ isOpen, onToggle, onClose, onAbout }) {
  const { t } = useLanguage();
  const container = useRef(null);
  useOutsidePress(isOpen, container, onClose);

  const openAbout = () => {
    // The entry goes with the menu: the menu button is the control that the dialog gives focus back to.
    container.current?.querySelector('button[aria-haspopup], button[aria-expanded]')?.focus();
    onClose();
    onAbout();
  };
  const openPrivacyPolicy = () => {
    onClose();
    openInBrowser(privacyPolicyUrl);
  };

  return (
    <div ref={container} className="menu-dropdown-container relative p-1.5">
      <HeaderButton label="Menu" expanded={isOpen} onClick={onToggle}>
        <Menu aria-hidden="true" className={headerIconClass} />
      </HeaderButton>
      {isOpen && (
        <div className={`${menuPanelClass} w-48`} role="menu">
          <button type="button" role="menuitem" className={menuEntryClass(false)} onClick={openAbout}>
            {t('header.menu.about')}
          </button>
          <button type="button" role="menuitem" className={menuEntryClass(false)} onClick={openPrivacyPolicy}>
            {t('header.menu.privacy_policy')}
          </button>
        </div>
      )}
    </div>
  );
}
