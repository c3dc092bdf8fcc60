import { useLanguage } from '../frame/language/useLanguage.js';

/**
 * The two import modes as two boxes of which exactly one is ticked; unticking one ticks the other. In manual mode a
 * badge tells how many files the detection found meanwhile.
 */
export default function ModeBar({ mode, onModeChange, detectedCount }) {
  const { t } = useLanguage();
  const manual = mode === 'manual';
  return (
    <div className="flex items-center justify-between gap-4 border-b border-gray-200 pb-3 dark:border-gray-700">
      <div className="flex items-center gap-6 text-sm text-gray-800 dark:text-gray-100">
        <label className="flex cursor-pointer items-center gap-2">
          <input
            type="checkbox"
            data-testid="mode-manual"
            checked={manual}
            onChange={(event) => onModeChange(event.target.checked ? 'manual' : 'detection')}
          />
          {t('import_screen.manual_import')}
        </label>
        <label className="flex cursor-pointer items-center gap-2">
          <input
            type="checkbox"
            data-testid="mode-detection"
            checked={!manual}
            onChange={(event) => onModeChange(event.target.checked ? 'detection' : 'manual')}
          />
          {t('import_screen.detect_configured')}
          {manual && detectedCount > 0 && (
            <span
              data-testid="detected-badge"
              className="rounded-full bg-blue-100 px-2 py-0.5 text-xs text-blue-700 dark:bg-blue-900 dark:text-blue-200"
            >
              {`${detectedCount} ${t('import_screen.file_found')}`}
            </span>
          )}
        </label>
      </div>
      <div className="flex items-center gap-2 text-xs text-gray-500 dark:text-gray-400">
        <img src="/icon/upload.svg" alt="" aria-hidden="true" className="svg-icon h-4 w-4" />
        {t('import_screen.drag_drop_hint')}
      </div>
    </div>
  );
}
