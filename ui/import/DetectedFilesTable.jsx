import { useLanguage } from '../frame/language/useLanguage.js';
import { sizeText } from './importDisplay.js';

/** The detected records shown, in a box of the given height; a click on a row or its box toggles its path. */
export default function DetectedFilesTable({ rows, selected, onToggle, height }) {
  const { t } = useLanguage();
  return (
    <div
      data-testid="detected-table"
      className="overflow-y-auto rounded-md border border-gray-200 dark:border-gray-700"
      style={{ height }}
    >
      <table className="w-full table-fixed text-left text-xs">
        <thead className="sticky top-0 bg-gray-100 text-gray-600 dark:bg-gray-800 dark:text-gray-300">
          <tr>
            {/* Wide enough for the longest translation ("Sélectionner"); a longer one wraps inside its cell. */}
            <th className="w-28 px-2 py-1 [overflow-wrap:anywhere]">{t('import_screen.select')}</th>
            <th className="w-1/4 px-2 py-1">{t('import_screen.file')}</th>
            <th className="px-2 py-1">{t('import_screen.path')}</th>
            <th className="w-24 px-2 py-1">{t('import_screen.size')}</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((entry) => (
            <tr
              key={entry.path}
              data-path={entry.path}
              className="cursor-pointer border-t border-gray-100 hover:bg-blue-50 dark:border-gray-700 dark:hover:bg-gray-700"
              onClick={() => onToggle(entry.path)}
            >
              <td className="px-2 py-1">
                <input
                  type="checkbox"
                  aria-label={entry.path}
                  checked={selected.includes(entry.path)}
                  onClick={(event) => event.stopPropagation()}
                  onChange={() => onToggle(entry.path)}
                />
              </td>
              <td className="truncate px-2 py-1 text-gray-900 dark:text-gray-100">{entry.name}</td>
              <td className="truncate px-2 py-1 text-gray-500 dark:text-gray-400" title={entry.path}>
                {entry.path}
              </td>
              <td className="px-2 py-1 text-gray-600 dark:text-gray-300">{sizeText(entry.size)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
