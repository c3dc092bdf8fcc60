import { AlertCircle, CheckSquare, FileText, Trash2 } from 'lucide-react';

import { useLanguage } from '../frame/language/useLanguage.js';
import { fillPlaceholder, folderCountText, sizeText, statusLabel } from './importDisplay.js';
import Spinner from './Spinner.jsx';

const STATUS_COLOUR = {
  ready: 'text-green-600 dark:text-green-400',
  error: 'text-red-600 dark:text-red-400',
};

function StatusIcon({ status }) {
  if (status === 'validating') return <Spinner />;
  if (status === 'ready') return <CheckSquare aria-hidden="true" className="h-4 w-4 text-green-600" />;
  if (status === 'error') return <AlertCircle aria-hidden="true" className="h-4 w-4 text-red-600" />;
  return <FileText aria-hidden="true" className="h-4 w-4 text-gray-500" />;
}

/** One imported file: its status, size and folder count, and the button that removes it. */
export default function ImportedFileRow({ file, onRemove }) {
  const { t } = useLanguage();
  const failed = file.status === 'error';
  return (
    <tr
      data-path={file.path}
      data-status={file.status}
      className={`border-t border-gray-100 dark:border-gray-700 ${failed ? 'bg-red-50 dark:bg-red-950/40' : ''}`}
    >
      <td className="px-2 py-1">
        <div className="flex items-start gap-2">
          <span className="mt-0.5 shrink-0">
            <StatusIcon status={file.status} />
          </span>
          <div className="min-w-0">
            <div className="truncate text-gray-900 dark:text-gray-100" title={file.path}>
              {file.name}
            </div>
            {failed && <div className="break-words text-red-600 dark:text-red-400">{file.error}</div>}
            {file.status === 'validating' && <div className="text-gray-500">{t('import_screen.processing')}</div>}
          </div>
        </div>
      </td>
      <td className={`px-2 py-1 ${STATUS_COLOUR[file.status] ?? 'text-yellow-600 dark:text-yellow-400'}`}>
        {statusLabel(file.status)}
      </td>
      <td className="px-2 py-1 text-gray-600 dark:text-gray-300">{sizeText(file.size)}</td>
      <td className="px-2 py-1 text-gray-600 dark:text-gray-300">{folderCountText(file.folderTree)}</td>
      <td className="px-2 py-1">
        <button
          type="button"
          aria-label={fillPlaceholder(t('import_screen.remove_file'), 'name', file.name)}
          className="rounded p-1 text-red-600 hover:bg-red-100 dark:hover:bg-red-900"
          onClick={() => onRemove(file.id)}
        >
          <Trash2 aria-hidden="true" className="h-4 w-4" />
        </button>
      </td>
    </tr>
  );
}
