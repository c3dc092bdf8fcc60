import { Loader2 } from 'lucide-react';

import { useLanguage } from '../frame/language/useLanguage.js';
import FolderTree from './FolderTree.jsx';

/** The left pane: the folder tree of the source file. */
export default function FolderPane({ width, isLoadingTree, folderTree, ...treeProps }) {
  const { t } = useLanguage();
  let body;
  if (isLoadingTree) body = <Loader2 aria-label={t('explorer_screen.loading')} className="mx-auto mt-6 h-6 w-6 animate-spin text-blue-600" />;
  else if (folderTree) body = <FolderTree folders={Array.isArray(folderTree.Folders) ? folderTree.Folders : []} {...treeProps} />;
  else body = <p className="p-3 text-xs text-gray-500 dark:text-gray-400">{t('explorer_screen.no_folders')}</p>;
  return (
    <section
      data-testid="folder-pane"
      className="flex shrink-0 flex-col overflow-hidden rounded-lg bg-white dark:bg-gray-800"
      style={{ width }}
    >
      <h2 className="border-b border-gray-200 px-3 py-2 text-xs font-semibold text-gray-700 dark:border-gray-700 dark:text-gray-200">
        {t('explorer_screen.folders')}
      </h2>
      <div className="flex-1 overflow-auto">{body}</div>
    </section>
  );
}
