import { useLanguage } from '../frame/language/useLanguage.js';

/** Covers the whole screen while files are dragged over the window. */
export default function DragOverlay() {
  const { t } = useLanguage();
  return (
    <div
      data-testid="drag-overlay"
      className="pointer-events-none absolute inset-0 z-40 flex flex-col items-center justify-center gap-2 rounded-xl border-4 border-dashed border-blue-500 bg-blue-50/90 dark:bg-gray-900/90"
    >
      <img src="/icon/upload.svg" alt="" aria-hidden="true" className="svg-icon h-16 w-16" />
      <div className="text-lg font-semibold text-blue-700 dark:text-blue-300">{t('import_screen.drop_pst_files')}</div>
      <div className="text-sm text-gray-600 dark:text-gray-300">{t('import_screen.release_to_import')}</div>
    </div>
  );
}
