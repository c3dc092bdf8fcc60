import { XCircle } from 'lucide-react';

import { useLanguage } from '../frame/language/useLanguage.js';
import { fill } from './conversionRules.js';

/**
 * The screen's last error or failure summary. The heading names a cancel only for a cancel; under a summary each
 * failed file is listed with the reason it failed, the engine's own words included. After a cancel, `kept` is the
 * checkpoint of the interrupted file: the items that stay in the folder, from which "Resume Conversion" goes on.
 */
export default function ErrorPanel({ text, isCancelled, failedRows, kept }) {
  const { t } = useLanguage();
  return (
    <section data-testid="error-panel" className="rounded-xl border border-red-200 bg-red-50 p-4 dark:border-red-800 dark:bg-red-900/20">
      <h3 className="mb-1 flex items-center gap-2 text-sm font-semibold text-red-800 dark:text-red-300">
        <XCircle aria-hidden="true" className="h-4 w-4" />
        {isCancelled ? 'Conversion cancelled' : t('conversion_screen.run_error_heading')}
      </h3>
      <p data-testid="error-text" className="text-xs text-red-700 dark:text-red-300">
        {text}
      </p>
      {isCancelled && kept && (
        <p data-testid="cancel-kept" className="mt-1 text-xs text-red-700 dark:text-red-300">
          {fill(t('conversion_screen.cancelled_written'), { count: kept.NextIndex, folder: kept.OutputDirectory })}
        </p>
      )}
      {failedRows.length > 0 && (
        <ul className="mt-2 space-y-0.5">
          {failedRows.map((row, index) => (
            <li key={`${index}-${row.fileName}`} data-testid="failure-reason" className="text-xs text-red-700 dark:text-red-300">
              {`${row.fileName}: ${row.error}`}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
