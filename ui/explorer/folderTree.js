/** Whether a folder shows a chevron: it lists children or says it has some. */
export function hasChildren(folder) {
  return (Array.isArray(folder.SubFolders) && folder.SubFolders.length > 0) || folder.HasSubFolders === true;
}

/** The child folders to show; a folder that says it has children without listing them shows none. */
export function childrenOf(folder) {
  return Array.isArray(folder.SubFolders) ? folder.SubFolders : [];
}

/** Whether a folder has items to load: a count above 0, or -1 when the engine gives no count. */
export function hasItemsToLoad(folder) {
  return folder.ContentCount > 0 || folder.ContentCount === -1;
}

export function isEmptyLeaf(folder) {
  return !hasChildren(folder) && !(folder.ContentCount > 0) && folder.ContentCount !== -1;
}

/** The first folder with the identifier, depth first: each folder before its children, its children before its next sibling. */
export function findFolderById(folders, id) {
  for (const folder of Array.isArray(folders) ? folders : []) {
    if (folder?.Id === id) return folder;
    const inner = findFolderById(childrenOf(folder ?? {}), id);
    if (inner) return inner;
  }
  return null;
}

/** Whether the file is a calendar file, which shows its items without a folder pane. */
export function isCalendarFile(file) {
  return typeof file?.path === 'string' && file.path.toLowerCase().endsWith('.ics');
}

/** The count beside a folder's name: "?" for an unknown count, nothing when there is none. */
export function folderCountText(folder) {
  if (folder.ContentCount === -1) return '?';
  if (folder.ContentCount === undefined || folder.ContentCount === null) return '';
  return String(folder.ContentCount);
}
