import { Trash2 } from 'lucide-react';

import { useLanguage } from '../frame/language/useLanguage.js';
import ImportedFileRow from './ImportedFileRow.jsx';
import { fillPlaceholder } from './importDisplay.js';

/** The files brought in so far, in list order, with their count and a button that removes them all. */
export default function ImportedFilesPanel({ files, dragging, onRemove }) {
  const { t } = useLanguage();
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center justify-between">
        <div data-testid="imported-count" className="text-sm font-semibold text-gray-900 dark:text-gray-100">
          {fillPlaceholder(t('import_screen.imported_files'), 'count', files.length)}
        </div>
        <button
          type="button"
          className="btn-danger flex items-center gap-1"
          onClick={() => files.forEach((file) => onRemove(file.id))}
        >
          <Trash2 aria-hidden="true" className="h-3 w-3" />
          {t('import_screen.remove_all')}
        </button>
      </div>
      {dragging && <div className="text-sm text-blue-600 dark:text-blue-300">{t('import_screen.drop_to_add_more')}</div>}
      <div className="rounded-md border border-gray-200 dark:border-gray-700">
        <table data-testid="imported-table" className="w-full table-fixed text-left text-xs">
          <thead className="bg-gray-100 text-gray-600 dark:bg-gray-800 dark:text-gray-300">
            <tr>
              <th className="px-2 py-1">{t('import_screen.file')}</th>
              <th className="w-24 px-2 py-1">{t('import_screen.status')}</th>
              <th className="w-24 px-2 py-1">{t('import_screen.size')}</th>
              <th className="w-20 px-2 py-1">{t('import_screen.folders')}</th>
              <th className="w-20 px-2 py-1">{t('import_screen.actions')}</th>
            </tr>
          </thead>
          <tbody>
            {files.map((file) => (
              <ImportedFileRow key={file.id} file={file} onRemove={onRemove} />
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}
