import { CheckSquare, FolderOpen, RefreshCw, X } from 'lucide-react';

import { useLanguage } from '../frame/language/useLanguage.js';
import DetectedFilesTable from './DetectedFilesTable.jsx';
import { fillPlaceholder, matchesSearch } from './importDisplay.js';
import Spinner from './Spinner.jsx';

/** Detection mode once something has been found or no run is searching: the tools, the count and the table. */
export default function DetectedFilesPanel({
  detection,
  search,
  onSearch,
  selected,
  onSelectAll,
  onClearSelection,
  onToggle,
  onImportSelected,
  dragging,
  tableHeight,
}) {
  const { t } = useLanguage();
  const { detected, detecting } = detection;
  const rows = detected.filter((entry) => matchesSearch(entry, search));
  const hasList = detected.length > 0;
  let countText = fillPlaceholder(t('import_screen.found_files'), 'count', rows.length);
  if (search) countText += ` ${fillPlaceholder(t('import_screen.filtered_from'), 'total', detected.length)}`;

  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center gap-2 text-base font-semibold text-gray-900 dark:text-gray-100">
        {t('import_screen.detect_outlook')}
        {detecting && (
          <span className="flex items-center gap-1 text-xs font-normal text-blue-600">
            <Spinner className="h-3 w-3" />
            {`${t('import_screen.detecting')}...`}
          </span>
        )}
      </div>
      <div className="flex flex-wrap items-center gap-2">
        {hasList && (
          <input
            type="search"
            className="min-w-48 flex-1 rounded-md border border-gray-300 px-2 py-1 text-xs dark:border-gray-600 dark:bg-gray-800 dark:text-gray-100"
            placeholder={t('import_screen.search_files')}
            value={search}
            onChange={(event) => onSearch(event.target.value)}
          />
        )}
        <button
          type="button"
          className="btn-primary flex items-center gap-1"
          disabled={detecting}
          onClick={detection.detect}
        >
          <RefreshCw aria-hidden="true" className={`h-3 w-3 ${detecting ? 'animate-spin' : ''}`} />
          {detecting ? t('import_screen.detecting') : t('import_screen.detect_files')}
        </button>
        {!detecting && hasList && (
          <button type="button" className="btn-secondary" title="Clear cache and re-scan" onClick={detection.rescan}>
            Rescan
          </button>
        )}
        {detecting && (
          <button type="button" className="btn-secondary flex items-center gap-1" onClick={detection.cancel}>
            <X aria-hidden="true" className="h-3 w-3" />
            Cancel
          </button>
        )}
        {hasList && (
          <>
            <button type="button" className="btn-secondary flex items-center gap-1" onClick={onSelectAll}>
              <CheckSquare aria-hidden="true" className="h-3 w-3" />
              {t('import_screen.select_all')}
            </button>
            <button type="button" className="btn-secondary flex items-center gap-1" onClick={onClearSelection}>
              <X aria-hidden="true" className="h-3 w-3" />
              {t('import_screen.clear')}
            </button>
            <button
              type="button"
              className="btn-primary flex items-center gap-1"
              disabled={selected.length === 0}
              onClick={onImportSelected}
            >
              <FolderOpen aria-hidden="true" className="h-3 w-3" />
              {`${t('import_screen.import_selected')} (${selected.length})`}
            </button>
          </>
        )}
      </div>
      {dragging && <div className="text-sm text-blue-600 dark:text-blue-300">{t('import_screen.drop_to_import')}</div>}
      {hasList ? (
        <>
          <div data-testid="detected-count" className="text-xs text-gray-600 dark:text-gray-300">
            {countText}
          </div>
          <DetectedFilesTable rows={rows} selected={selected} onToggle={onToggle} height={tableHeight} />
        </>
      ) : detecting ? (
        <div className="flex items-center gap-2 text-sm text-gray-600 dark:text-gray-300">
          <Spinner />
          {t('import_screen.detecting_files')}
        </div>
      ) : (
        <div data-testid="nothing-detected" className="text-sm text-gray-600 dark:text-gray-300">
          <div>{t('import_screen.no_outlook_files_found')}</div>
          <div className="text-xs text-gray-500">{t('import_screen.ensure_outlook_installed')}</div>
        </div>
      )}
    </div>
  );
}
