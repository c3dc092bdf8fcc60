import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';

import { useAppActions, useAppState } from '../frame/store/useApp.js';
import AttachmentDialog from './AttachmentDialog.jsx';
import ExplorerTopBar from './ExplorerTopBar.jsx';
import { forgetFolderChoice, readExpandedFolders, writeExpandedFolders } from './explorerStorage.js';
import FolderPane from './FolderPane.jsx';
import { hasChildren, hasItemsToLoad, isCalendarFile } from './folderTree.js';
import ItemView from './ItemView.jsx';
import MessageList from './MessageList.jsx';
import { filterMessages } from './messageFilter.js';
import NoFilePanel from './NoFilePanel.jsx';
import ProgressDialog from './ProgressDialog.jsx';
import ResizeHandle from './ResizeHandle.jsx';
import StepsBar from './StepsBar.jsx';
import { useAttachmentPreview } from './useAttachmentPreview.js';
import { useExplorerTree } from './useExplorerTree.js';
import { useFolderLoading } from './useFolderLoading.js';
import { usePaneWidths } from './usePaneWidths.js';

/** The second step: one imported file's folders, the chosen folder's items, and the chosen item. */
export default function ExplorerScreen() {
  const pstFiles = useAppState((state) => state.pstFiles);
  const selectedFile = useAppState((state) => state.selectedFile);
  const folderTree = useAppState((state) => state.folderTree);
  const selectedFolder = useAppState((state) => state.selectedFolder);
  const messages = useAppState((state) => state.messages);
  const actions = useAppActions();
  const { setScreen, selectFile, setFolderTree, selectFolder, setMessages } = actions;
  const [expandedFolders, setExpandedFolders] = useState(readExpandedFolders);
  const [searchQuery, setSearchQuery] = useState('');
  const [selectedItem, setSelectedItem] = useState(null);
  const [attachmentsExpanded, setAttachmentsExpanded] = useState(true);
  const clearSelectedItem = useCallback(() => setSelectedItem(null), []);
  const notice = useRef(null);

  const { folderPaneWidth, listPaneWidth, startDrag } = usePaneWidths();
  const showNotice = useCallback((text) => notice.current?.(text), []);
  const tree = useExplorerTree({ pstFiles, selectedFile, folderTree, selectedFolder, messages, ...actions }, showNotice);
  const { sourceFile, setSourceFile, isLoadingTree } = tree;
  const loading = useFolderLoading({ sourceFile, selectedFolder, messages, selectFolder, setMessages, clearSelectedItem });
  const { setLoadingNotice } = loading;
  useLayoutEffect(() => {
    notice.current = setLoadingNotice;
  }, [setLoadingNotice]);
  const attachments = useAttachmentPreview(sourceFile);

  const calendarFile = isCalendarFile(sourceFile);
  const autoLoadedTree = useRef(null);
  const { isLoadingFolder, loadingFolderId, loadFolderMessages } = loading;

  // A calendar file has no folder pane: its first folder loads by itself, once for each tree the screen receives.
  useEffect(() => {
    if (!calendarFile || !folderTree || autoLoadedTree.current === folderTree) return;
    const first = Array.isArray(folderTree.Folders) ? folderTree.Folders[0] : undefined;
    if (!first || isLoadingFolder || loadingFolderId !== null || messages.length > 0) return;
    autoLoadedTree.current = folderTree;
    loadFolderMessages(first);
  }, [calendarFile, folderTree, isLoadingFolder, loadingFolderId, messages, loadFolderMessages]);

  const changeExpanded = (change) =>
    setExpandedFolders((now) => {
      const next = new Set(now);
      change(next);
      writeExpandedFolders(next);
      return next;
    });

  const toggleFolder = (id) => changeExpanded((set) => (set.has(id) ? set.delete(id) : set.add(id)));

  const chooseFolder = (folder) => {
    if (hasChildren(folder) && !expandedFolders.has(folder.Id)) changeExpanded((set) => set.add(folder.Id));
    if (hasItemsToLoad(folder)) {
      loadFolderMessages(folder);
      return;
    }
    selectFolder(folder);
    setMessages([]);
    setSelectedItem(null);
  };

  const switchFile = (id) => {
    const file = pstFiles.find((entry) => entry.id === id);
    if (!file) return;
    // A load of the file left behind is stopped; the chosen file's own load starts as if the screen were new.
    loading.abandonLoad();
    tree.forgetTreeRequest();
    setSourceFile(file);
    // Another file's tree must not stay on show: without a tree of its own the file's tree is loaded.
    setFolderTree(file.folderTree ?? null);
    selectFile(file);
    selectFolder(null);
    setMessages([]);
    setSelectedItem(null);
    setExpandedFolders(new Set());
    forgetFolderChoice();
  };

  const shownMessages = useMemo(() => filterMessages(messages, searchQuery), [messages, searchQuery]);

  if (!sourceFile && pstFiles.length === 0) return <NoFilePanel onAdd={() => setScreen('import')} />;

  const unfinished = loading.unfinished;
  const canLoadAgain =
    !isLoadingFolder &&
    unfinished !== null &&
    sourceFile &&
    unfinished.path === sourceFile.path &&
    selectedFolder &&
    unfinished.folderId === selectedFolder.Id;

  return (
    <section data-screen="Explorer" className="flex h-full flex-col p-4">
      {/* While the progress dialog is open nothing behind it takes the keyboard or the pointer. */}
      <div className="flex min-h-0 flex-1 flex-col" inert={loading.showProgressDialog ? '' : undefined} data-testid="explorer-behind-dialog">
      <ExplorerTopBar
        pstFiles={pstFiles}
        sourceFile={sourceFile}
        onSwitch={switchFile}
        searchQuery={searchQuery}
        onSearch={setSearchQuery}
      />
      <div className="flex min-h-0 flex-1 gap-0">
        {!calendarFile && (
          <>
            <FolderPane
              width={folderPaneWidth}
              isLoadingTree={isLoadingTree}
              folderTree={folderTree}
              expandedFolders={expandedFolders}
              selectedFolderId={selectedFolder?.Id}
              onToggle={toggleFolder}
              onChoose={chooseFolder}
            />
            <ResizeHandle testId="folder-resize-handle" onStart={startDrag('folder')} />
          </>
        )}
        <MessageList
          width={listPaneWidth}
          loadingWithoutDialog={isLoadingFolder && !loading.showProgressDialog}
          selectedFolder={selectedFolder}
          messages={messages}
          shownMessages={shownMessages}
          selectedItemId={selectedItem?.Id}
          onSelect={setSelectedItem}
          notice={loading.showProgressDialog ? null : loading.loadingNotice}
          outcome={canLoadAgain ? unfinished : null}
          onLoadAgain={canLoadAgain ? () => loadFolderMessages(selectedFolder) : null}
        />
        <ResizeHandle testId="list-resize-handle" onStart={startDrag('list')} />
        <ItemView
          item={selectedItem}
          folder={selectedFolder}
          attachmentsExpanded={attachmentsExpanded}
          onToggleAttachments={() => setAttachmentsExpanded((open) => !open)}
          onOpenAttachment={attachments.handlePreviewAttachment}
        />
      </div>
      <StepsBar onPrevious={() => setScreen('add_pst')} onNext={() => setScreen('convert')} />
      </div>
      {loading.showProgressDialog && (
        <ProgressDialog
          progress={loading.extractionProgress}
          notice={loading.loadingNotice}
          onCancel={loading.handleCancelExtraction}
        />
      )}
      {attachments.attachmentDialogOpen && (
        <AttachmentDialog
          preview={attachments.attachmentPreview}
          onClose={attachments.closeAttachmentDialog}
          onCopy={attachments.handleCopyAttachment}
          onDownload={attachments.handleDownloadAttachment}
        />
      )}
    </section>
  );
}
