import { ChevronRight } from 'lucide-react';

import { useLanguage } from '../frame/language/useLanguage.js';

function Step({ number, label, current }) {
  return (
    <span className={`flex items-center gap-1.5 ${current ? 'font-semibold text-blue-600 dark:text-blue-400' : 'text-gray-500 dark:text-gray-400'}`} aria-current={current ? 'step' : undefined}>
      <span className={`flex h-5 w-5 items-center justify-center rounded-full text-[11px] ${current ? 'bg-blue-600 text-white' : 'bg-gray-200 dark:bg-gray-700'}`}>
        {number}
      </span>
      {label}
    </span>
  );
}

/** The bottom bar: back to the import, the three steps with this one marked, on to the conversion. */
export default function StepsBar({ onPrevious, onNext }) {
  const { t } = useLanguage();
  return (
    <div className="flex shrink-0 items-center justify-between border-t border-gray-200 px-2 pt-2 text-xs dark:border-gray-700">
      <button type="button" className="btn-secondary" onClick={onPrevious}>
        {t('explorer_screen.previous')}
      </button>
      <div className="flex items-center gap-2">
        <Step number="1" label={t('explorer_screen.import')} />
        <ChevronRight aria-hidden="true" className="h-3 w-3 text-gray-400" />
        <Step number="2" label={t('explorer_screen.explorer')} current />
        <ChevronRight aria-hidden="true" className="h-3 w-3 text-gray-400" />
        <Step number="3" label={t('explorer_screen.convert')} />
      </div>
      <button type="button" className="btn-primary" onClick={onNext}>
        {t('explorer_screen.next')}
      </button>
    </div>
  );
}
