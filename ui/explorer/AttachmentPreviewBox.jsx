import { useState } from 'react';

import { useLanguage } from '../frame/language/useLanguage.js';
import { useTheme } from '../frame/theme/useTheme.js';
import { bytesAsText, previewKind } from './attachmentFiles.js';

function Notice({ icon, title, text, iconClass = '' }) {
  return (
    <div className="flex flex-col items-center gap-2 p-4 text-center">
      <img src={icon} alt="" className={`svg-icon h-12 w-12 ${iconClass}`} />
      {title && <p className="text-sm font-medium text-gray-800 dark:text-gray-200">{title}</p>}
      <p className="text-xs text-gray-500 dark:text-gray-400">{text}</p>
    </div>
  );
}

function Picture({ preview, invert }) {
  const { t } = useLanguage();
  const [failed, setFailed] = useState(false);
  const type = preview.MediaType || 'image/*';
  return (
    <div className="flex flex-col items-center gap-2">
      {failed ? (
        <div className="flex h-32 w-48 flex-col items-center justify-center gap-2 rounded bg-gray-200 dark:bg-gray-700" data-testid="image-failed">
          <img src="/icon/attachments.svg" alt="" className={`svg-icon h-8 w-8 ${invert}`} />
          <span className="text-xs text-gray-600 dark:text-gray-300">{t('explorer_screen.image_failed_to_load')}</span>
        </div>
      ) : (
        <img
          data-testid="image-preview"
          src={`data:${type};base64,${preview.Content ?? ''}`}
          alt={preview.FileName || ''}
          className="max-h-64 max-w-full object-contain"
          onError={() => setFailed(true)}
        />
      )}
      <span className="text-xs text-gray-500 dark:text-gray-400">{t('explorer_screen.image_preview')}</span>
    </div>
  );
}

/** What the attachment dialog shows of an attachment, by its kind. */
export default function AttachmentPreviewBox({ preview }) {
  const { t } = useLanguage();
  const { isDark } = useTheme();
  const invert = isDark ? 'invert' : '';
  const kind = previewKind(preview.MediaType, preview.FileName);
  const box = (content) => (
    <div className="rounded-md border border-gray-200 p-2 dark:border-gray-700" data-preview-kind={kind} data-testid="preview-box">
      {content}
    </div>
  );
  if (kind === 'picture') return box(<Picture key={preview.Content} preview={preview} invert={invert} />);
  if (kind === 'text') {
    return box(
      <div className="flex flex-col gap-1">
        <pre className="max-h-64 overflow-auto whitespace-pre-wrap break-words text-xs text-gray-800 dark:text-gray-200" data-testid="text-preview">
          {bytesAsText(preview.Content) ?? ''}
        </pre>
        <span className="text-xs text-gray-500 dark:text-gray-400">{t('explorer_screen.text_preview')}</span>
      </div>,
    );
  }
  if (kind === 'pdf') {
    return box(<Notice icon="/icon/pdf.svg" title={t('explorer_screen.pdf_document')} text={t('explorer_screen.preview_not_available_download')} />);
  }
  if (kind === 'word') {
    return box(<Notice icon="/icon/file.svg" title={t('explorer_screen.word_document')} text={t('explorer_screen.preview_not_available_download')} />);
  }
  return box(
    <Notice icon="/icon/attachments.svg" iconClass={invert} title={preview.FileName} text={t('explorer_screen.preview_not_available_file_type')} />,
  );
}
