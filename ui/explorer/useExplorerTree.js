/**
 * Which file the screen shows and its folder tree: the source file follows the store's selection, a missing tree is
 * loaded, and the folder chosen last for the same file is selected again without loading it.
 */
import { useEffect, useRef, useState } from 'react';

import { explorePstFile } from '../backend/backendApi.js';
import { failureMessage } from './attachmentActions.js';
import { storedFolderFor } from './explorerStorage.js';
import { findFolderById } from './folderTree.js';

export function useExplorerTree(app, setLoadingNotice) {
  const { pstFiles, selectedFile, folderTree, selectedFolder, messages, selectFile, setFolderTree, selectFolder, setMessages } = app;
  const [sourceFile, setSourceFile] = useState(selectedFile);
  // The file whose tree request answered, well or not: until then a chosen file without a tree is loading one.
  const [answeredFor, setAnsweredFor] = useState(null);
  const isLoadingTree = Boolean(selectedFile && !folderTree && !selectedFile.folderTree && answeredFor !== selectedFile);
  // Only the newest tree request may answer; one for a file left since changes nothing.
  const treeRequest = useRef(0);
  if (selectedFile && sourceFile !== selectedFile) setSourceFile(selectedFile);

  // Without a chosen file the first ready one is chosen, and becomes the source file as the store gives it back.
  useEffect(() => {
    if (selectedFile || sourceFile || pstFiles.length === 0) return;
    const ready = pstFiles.find((file) => file.status === 'ready');
    if (!ready) return;
    selectFile(ready);
    if (ready.folderTree) setFolderTree(ready.folderTree);
  }, [selectedFile, pstFiles, sourceFile, selectFile, setFolderTree]);

  useEffect(() => {
    if (!selectedFile || folderTree) return;
    if (selectedFile.folderTree) {
      setFolderTree(selectedFile.folderTree);
      return;
    }
    const request = ++treeRequest.current;
    const file = selectedFile;
    setLoadingNotice(null);
    explorePstFile(file.path)
      .then((answer) => {
        if (request !== treeRequest.current) return;
        if (answer?.Error) {
          setLoadingNotice(answer.Error);
          return;
        }
        setFolderTree(answer);
        const withTree = { ...file, folderTree: answer };
        selectFile(withTree);
        setSourceFile(withTree);
      })
      .catch((error) => {
        if (request === treeRequest.current) setLoadingNotice(failureMessage(error) ?? 'Failed to load folder structure');
      })
      .finally(() => {
        if (request === treeRequest.current) setAnsweredFor(file);
      });
    // A new selection loads its tree; the tree arriving for the same selection must not start another load.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedFile]);

  useEffect(() => {
    if (selectedFolder || !folderTree || !selectedFile) return;
    const id = storedFolderFor(selectedFile.path);
    if (id === null) return;
    const folder = findFolderById(folderTree.Folders, id);
    if (!folder) return;
    selectFolder(folder);
    if (!Array.isArray(messages) || messages.length === 0) setMessages([]);
    // Only a tree's arrival restores the stored folder; a folder chosen or left later is the user's.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [folderTree]);

  return { sourceFile, setSourceFile, isLoadingTree, forgetTreeRequest: () => (treeRequest.current += 1) };
}
