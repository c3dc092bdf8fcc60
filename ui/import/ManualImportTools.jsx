import { useLanguage } from '../frame/language/useLanguage.js';

/** The two pickers of manual mode; both wait while one of them is busy. */
export default function ManualImportTools({ busy, dragging, onImportFiles, onAddFolder }) {
  const { t } = useLanguage();
  const label = (key) => (busy ? t('import_screen.processing') : t(key));
  return (
    <div className="flex flex-col gap-2">
      <div className="flex gap-3">
        <button type="button" className="btn-primary flex items-center gap-2" disabled={busy} onClick={onImportFiles}>
          <img src="/icon/file.svg" alt="" aria-hidden="true" className="svg-icon h-4 w-4" />
          {label('import_screen.import_files')}
        </button>
        <button type="button" className="btn-secondary flex items-center gap-2" disabled={busy} onClick={onAddFolder}>
          <img src="/icon/folder.svg" alt="" aria-hidden="true" className="svg-icon h-4 w-4" />
          {label('import_screen.add_folder')}
        </button>
      </div>
      {dragging && <div className="text-sm text-blue-600 dark:text-blue-300">{t('import_screen.drop_to_import')}</div>}
    </div>
  );
}
