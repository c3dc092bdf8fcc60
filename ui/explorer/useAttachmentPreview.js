import { useCallback, useRef, useState } from 'react';

import { extractAttachment } from '../backend/backendApi.js';
import { copyAttachment, downloadAttachment, failureMessage } from './attachmentActions.js';

/**
 * The attachment dialog's state. Each preview request has a number; an answer whose request is no longer the
 * latest (another attachment opened, or the dialog closed since) is dropped.
 */
export function useAttachmentPreview(sourceFile) {
  const [attachmentDialogOpen, setAttachmentDialogOpen] = useState(false);
  const [attachmentPreview, setAttachmentPreview] = useState(null);
  const latest = useRef(0);

  const handlePreviewAttachment = useCallback(
    async (messageId, index) => {
      if (!sourceFile) return;
      const request = ++latest.current;
      setAttachmentDialogOpen(true);
      setAttachmentPreview(null);
      let next;
      try {
        const answer = await extractAttachment(sourceFile.path, messageId, index);
        next = answer?.Error
          ? { Error: answer.Error, MessageId: messageId, Index: index }
          : { ...answer, MessageId: messageId, Index: index };
      } catch (error) {
        next = { Error: failureMessage(error) ?? 'Failed to preview attachment', MessageId: messageId, Index: index };
      }
      if (request === latest.current) setAttachmentPreview(next);
    },
    [sourceFile],
  );

  const closeAttachmentDialog = useCallback(() => {
    latest.current += 1;
    setAttachmentDialogOpen(false);
  }, []);

  const handleDownloadAttachment = useCallback(
    (messageId, index, fileName) => {
      if (!sourceFile) return undefined;
      return downloadAttachment(sourceFile.path, messageId, index, fileName);
    },
    [sourceFile],
  );

  return {
    attachmentDialogOpen,
    attachmentPreview,
    handlePreviewAttachment,
    closeAttachmentDialog,
    handleCopyAttachment: copyAttachment,
    handleDownloadAttachment,
  };
}
