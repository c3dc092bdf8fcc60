import { Loader2, X } from 'lucide-react';

import { formatBytes } from '../frame/formatBytes.js';
import { useLanguage } from '../frame/language/useLanguage.js';
import ModalLayer from '../frame/ModalLayer.jsx';
import AttachmentPreviewBox from './AttachmentPreviewBox.jsx';

/** The modal box of one attachment: loading, its failure with a second try, or its preview with copy and download. */
export default function AttachmentDialog({ preview, onClose, onCopy, onDownload }) {
  const { t } = useLanguage();
  let body;
  if (!preview) {
    body = (
      <div className="flex flex-col items-center gap-2 p-6">
        <Loader2 aria-hidden="true" className="h-6 w-6 animate-spin text-blue-600" />
        <p className="text-xs text-gray-600 dark:text-gray-300">{t('explorer_screen.loading_attachment')}</p>
      </div>
    );
  } else if (!('Content' in preview) && preview.Error) {
    body = (
      <div className="flex flex-col items-center gap-3 p-4 text-center" data-testid="attachment-error">
        <p className="text-sm font-semibold text-red-600">{t('explorer_screen.error_previewing_attachment')}</p>
        <p className="break-words text-xs text-gray-700 dark:text-gray-300">{preview.Error}</p>
        <button type="button" className="btn-primary" onClick={() => onDownload(preview.MessageId, preview.Index)}>
          {t('explorer_screen.download_anyway')}
        </button>
      </div>
    );
  } else {
    body = (
      <div className="flex flex-col gap-3">
        <div className="text-xs text-gray-700 dark:text-gray-300">
          <p className="break-all text-sm font-medium text-gray-900 dark:text-gray-100" data-testid="attachment-name">
            {preview.FileName}
          </p>
          <p>{`Size: ${formatBytes(preview.Size)}`}</p>
          <p data-testid="attachment-type">{`Type: ${preview.MediaType ?? ''}`}</p>
        </div>
        <AttachmentPreviewBox preview={preview} />
        <div className="flex justify-end gap-2">
          <button type="button" className="btn-secondary" onClick={() => onCopy(preview)}>
            {t('explorer_screen.copy_file')}
          </button>
          <button
            type="button"
            className="btn-primary"
            onClick={() => onDownload(preview.MessageId, preview.Index, preview.FileName)}
          >
            {t('explorer_screen.download')}
          </button>
        </div>
      </div>
    );
  }
  return (
    <ModalLayer
      backdropClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/50"
      backdropTestId="attachment-dialog"
      panelProps={{
        'aria-label': t('explorer_screen.attachment_preview'),
        className: 'min-w-[320px] max-w-[90vw] rounded-xl bg-white p-4 shadow-xl outline-none dark:bg-gray-800',
      }}
    >
      <div className="mb-3 flex items-center justify-between gap-4">
        <h2 className="text-sm font-semibold text-gray-900 dark:text-gray-100">{t('explorer_screen.attachment_preview')}</h2>
        <button
          type="button"
          aria-label={t('explorer_screen.close_preview')}
          className="rounded p-1 hover:bg-gray-100 dark:hover:bg-gray-700"
          onClick={onClose}
        >
          <X className="h-4 w-4" />
        </button>
      </div>
      {body}
    </ModalLayer>
  );
}
