import { ChevronDown, ChevronRight } from 'lucide-react';

import { useLanguage } from '../frame/language/useLanguage.js';
import { childrenOf, folderCountText, hasChildren, isEmptyLeaf } from './folderTree.js';

function folderIcon(folder, expanded) {
  if (hasChildren(folder)) return expanded ? '/icon/open-folder.svg' : '/icon/sub-folder.svg';
  return isEmptyLeaf(folder) ? '/icon/empty-folder.svg' : '/icon/folder.svg';
}

/** The folders of one level and, below each expanded one, its children one level deeper. */
export default function FolderTree({ folders, depth = 0, expandedFolders, selectedFolderId, onToggle, onChoose }) {
  const { t } = useLanguage();
  return (
    <ul role={depth === 0 ? 'tree' : 'group'} className="text-xs">
      {folders.map((folder, index) => {
        const withChildren = hasChildren(folder);
        const expanded = withChildren && expandedFolders.has(folder.Id);
        const selected = selectedFolderId !== undefined && selectedFolderId !== null && folder.Id === selectedFolderId;
        return (
          <li key={folder.Id ?? index} role="treeitem" aria-selected={selected} aria-expanded={withChildren ? expanded : undefined}>
            <div
              data-folder-id={folder.Id}
              className={`flex cursor-pointer items-center gap-1 border-l-2 py-1 pr-2 ${
                selected
                  ? 'border-blue-600 bg-blue-50 dark:bg-blue-900/30'
                  : 'border-transparent hover:bg-gray-100 dark:hover:bg-gray-700'
              }`}
              style={{ paddingLeft: depth * 12 + 4 }}
              onClick={() => onChoose(folder)}
            >
              {withChildren ? (
                <button
                  type="button"
                  data-testid="folder-chevron"
                  aria-label={expanded ? 'Collapse' : 'Expand'}
                  className="flex h-3 w-3 shrink-0 items-center justify-center"
                  onClick={(event) => {
                    event.stopPropagation();
                    onToggle(folder.Id);
                  }}
                >
                  {expanded ? <ChevronDown className="h-3 w-3" /> : <ChevronRight className="h-3 w-3" />}
                </button>
              ) : (
                <span className="inline-block w-3 shrink-0" />
              )}
              <img src={folderIcon(folder, expanded)} alt="" className="svg-icon h-4 w-4 shrink-0" />
              <span className="flex-1 truncate text-gray-800 dark:text-gray-200" data-testid="folder-name">
                {folder.DisplayName || t('explorer_screen.untitled')}
              </span>
              <span className="shrink-0 text-gray-500 dark:text-gray-400" data-testid="folder-count">
                {folderCountText(folder)}
              </span>
            </div>
            {expanded && childrenOf(folder).length > 0 && (
              <FolderTree
                folders={childrenOf(folder)}
                depth={depth + 1}
                expandedFolders={expandedFolders}
                selectedFolderId={selectedFolderId}
                onToggle={onToggle}
                onChoose={onChoose}
              />
            )}
          </li>
        );
      })}
    </ul>
  );
}
