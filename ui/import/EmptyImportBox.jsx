import { useLanguage } from '../frame/language/useLanguage.js';

/** Manual mode before any file is imported; while a drag passes over, the box stays but its content goes blank. */
export default function EmptyImportBox({ dragging }) {
  const { t } = useLanguage();
  return (
    <div
      data-testid="empty-import-box"
      className="flex flex-col items-center justify-center gap-2 rounded-xl border-2 border-dashed border-gray-300 p-8 text-center dark:border-gray-600"
    >
      {!dragging && <img src="/icon/upload.svg" alt="" aria-hidden="true" className="svg-icon h-12 w-12" />}
      <div className="text-sm font-medium text-gray-800 dark:text-gray-100">
        {dragging ? '' : t('import_screen.no_files_imported')}
      </div>
      <div className="text-xs text-gray-500 dark:text-gray-400">
        {dragging ? '' : t('import_screen.drag_drop_or_use_buttons')}
      </div>
    </div>
  );
}
