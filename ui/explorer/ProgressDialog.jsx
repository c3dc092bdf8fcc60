import { AlertTriangle, Loader2 } from 'lucide-react';

import DialogFrame from '../frame/DialogFrame.jsx';
import { useLanguage } from '../frame/language/useLanguage.js';

const ignorePress = () => {};

// Current over total as a whole percentage, never above 100.
const percentageOf = (current, total) => Math.min(100, Math.round((current / total) * 100));

/** The modal box over the whole screen while a folder's items load. */
export default function ProgressDialog({ progress, notice, onCancel }) {
  const { t } = useLanguage();
  const known = progress.total > 0;
  const percentage = known ? percentageOf(progress.current, progress.total) : 0;
  // The dialog has no way out but Cancel: a press beside it does nothing.
  return (
    <DialogFrame label={t('explorer_screen.loading_messages')} onClose={ignorePress} width="max-w-[320px]">
      <div className="w-full p-5" data-testid="progress-dialog">
        <div className="mb-3 flex items-center gap-3">
          <Loader2 aria-hidden="true" className="h-6 w-6 animate-spin text-blue-600" />
          <h2 className="text-sm font-semibold text-gray-900 dark:text-gray-100">{t('explorer_screen.loading_messages')}</h2>
        </div>
        <p className="mb-3 text-xs text-gray-600 dark:text-gray-300" data-testid="progress-message">
          {progress.message || t('explorer_screen.loading_please_wait')}
        </p>
        {notice && (
          <div
            className="mb-3 flex items-start gap-2 rounded-md bg-amber-50 p-2 text-xs text-amber-800 dark:bg-amber-900/30 dark:text-amber-200"
            data-testid="progress-notice"
          >
            <AlertTriangle aria-hidden="true" className="h-4 w-4 shrink-0" />
            <span>{notice}</span>
          </div>
        )}
        <div className="mb-1 text-xs text-gray-700 dark:text-gray-300" data-testid="progress-count">
          {known ? `${progress.current} / ${progress.total} (${percentage}%)` : `${progress.current} items`}
        </div>
        <div className="mb-4 h-2 w-full overflow-hidden rounded-full bg-gray-200 dark:bg-gray-700">
          {known ? (
            <div className="h-full bg-blue-600 transition-all" style={{ width: `${percentage}%` }} />
          ) : (
            <div className="animate-progress-indeterminate h-full w-full bg-blue-600" />
          )}
        </div>
        <div className="flex justify-end">
          {/* The keyboard starts on the dialog's only control. */}
          <button type="button" className="btn-danger" onClick={onCancel} autoFocus data-testid="progress-cancel">
            {t('explorer_screen.cancel')}
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}
