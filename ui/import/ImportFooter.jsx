import { ArrowRight } from 'lucide-react';
import { Fragment } from 'react';

import { useLanguage } from '../frame/language/useLanguage.js';

const STEPS = [
  ['1', 'import_screen.import'],
  ['2', 'import_screen.explorer'],
  ['3', 'import_screen.convert'],
];

/** The three steps with this one marked, a Previous that is never enabled here, and Next. */
export default function ImportFooter({ canGoNext, onNext }) {
  const { t } = useLanguage();
  return (
    <footer className="flex items-center justify-between border-t border-gray-200 px-6 py-3 dark:border-gray-700">
      <button type="button" className="btn-secondary" disabled>
        {t('import_screen.previous')}
      </button>
      <ol className="flex items-center gap-2 text-xs">
        {STEPS.map(([number, key], index) => (
          <Fragment key={number}>
            {index > 0 && <ArrowRight aria-hidden="true" className="h-3 w-3 text-gray-400" />}
            <li
              aria-current={index === 0 ? 'step' : undefined}
              className={`flex items-center gap-1 ${index === 0 ? 'font-semibold text-blue-600' : 'text-gray-500'}`}
            >
              <span
                className={`flex h-5 w-5 items-center justify-center rounded-full ${index === 0 ? 'bg-blue-600 text-white' : 'bg-gray-200 dark:bg-gray-700'}`}
              >
                {number}
              </span>
              {t(key)}
            </li>
          </Fragment>
        ))}
      </ol>
      <button type="button" className="btn-primary" disabled={!canGoNext} onClick={onNext}>
        {t('import_screen.next')}
      </button>
    </footer>
  );
}
