import { AlertTriangle } from 'lucide-react';

import { useLanguage } from '../frame/language/useLanguage.js';

/** What the screen shows while no file has been imported. */
export default function NoFilePanel({ onAdd }) {
  const { t } = useLanguage();
  return (
    <section data-screen="Explorer" className="flex h-full flex-col items-center justify-center gap-3 text-center">
      <AlertTriangle aria-hidden="true" className="h-10 w-10 text-amber-500" />
      <h2 className="text-base font-semibold text-gray-900 dark:text-gray-100">{t('explorer_screen.no_pst_selected')}</h2>
      <p className="text-sm text-gray-600 dark:text-gray-300">{t('explorer_screen.select_pst_prompt')}</p>
      <button type="button" className="btn-primary" onClick={onAdd}>
        {t('header.add_pst')}
      </button>
    </section>
  );
}
