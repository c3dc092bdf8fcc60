import { Database } from 'lucide-react';

import { useLanguage } from '../frame/language/useLanguage.js';
import { progressPercent } from './importDisplay.js';
import Spinner from './Spinner.jsx';

/** What detection mode shows while a run searches and nothing has been found yet. */
export default function DetectionProgress({ progress, onCancel }) {
  const { t } = useLanguage();
  const percent = progressPercent(progress.current, progress.total);
  return (
    <div data-testid="detection-progress" className="flex flex-col items-center gap-3 py-6 text-center">
      <div className="relative flex h-12 w-12 items-center justify-center">
        <Spinner className="absolute h-12 w-12" />
        <Database aria-hidden="true" className="h-5 w-5 text-blue-600" />
      </div>
      <div className="text-sm font-medium text-gray-800 dark:text-gray-100">{t('import_screen.detecting_files')}</div>
      {progress.total > 0 && (
        <div className="flex w-full max-w-md flex-col gap-1">
          <div className="flex justify-between text-xs text-gray-600 dark:text-gray-300">
            <span data-testid="detection-locations">{`Scanning ${progress.current} of ${progress.total} locations`}</span>
            <span data-testid="detection-percent">{`${percent}%`}</span>
          </div>
          <div className="h-2 w-full overflow-hidden rounded bg-gray-200 dark:bg-gray-700">
            <div className="h-full bg-blue-600 transition-all" style={{ width: `${percent}%` }} />
          </div>
          {progress.message && (
            <div data-testid="detection-message" className="truncate text-xs text-gray-500" title={progress.message}>
              {progress.message}
            </div>
          )}
        </div>
      )}
      <div className="text-xs text-gray-500 dark:text-gray-400">
        Please wait while we scan for configured Outlook PST files...
      </div>
      <button type="button" className="btn-secondary" onClick={onCancel}>
        Cancel Detection
      </button>
    </div>
  );
}
