import { Search } from 'lucide-react';

import { useLanguage } from '../frame/language/useLanguage.js';

/** The file switcher (with more than one imported file) and the search box. */
export default function ExplorerTopBar({ pstFiles, sourceFile, onSwitch, searchQuery, onSearch }) {
  const { t } = useLanguage();
  const readyFiles = pstFiles.filter((file) => file.status === 'ready');
  return (
    <div className="flex shrink-0 items-center justify-between gap-3 px-1 pb-2">
      <div>
        {pstFiles.length > 1 && (
          <select
            aria-label={t('explorer_screen.file_switcher')}
            data-testid="file-switcher"
            className="rounded-md border border-gray-300 bg-white px-2 py-1 text-xs dark:border-gray-600 dark:bg-gray-800 dark:text-gray-100"
            value={sourceFile?.id ?? ''}
            onChange={(event) => onSwitch(event.target.value)}
          >
            {readyFiles.map((file) => (
              <option key={file.id} value={file.id}>
                {file.name}
              </option>
            ))}
          </select>
        )}
      </div>
      <label className="relative flex items-center">
        <Search aria-hidden="true" className="pointer-events-none absolute left-2 h-3.5 w-3.5 text-gray-400" />
        <input
          type="search"
          data-testid="search-box"
          className="w-64 rounded-md border border-gray-300 bg-white py-1 pl-7 pr-2 text-xs dark:border-gray-600 dark:bg-gray-800 dark:text-gray-100"
          placeholder={t('explorer_screen.search_placeholder')}
          value={searchQuery}
          onChange={(event) => onSearch(event.target.value)}
        />
      </label>
    </div>
  );
}
