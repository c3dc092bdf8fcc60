import { Loader2, RotateCw } from 'lucide-react';

import { useLanguage } from '../frame/language/useLanguage.js';
import MessageRow from './MessageRow.jsx';
import { countLine } from './messageFilter.js';

function Empty({ title, detail }) {
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-2 p-6 text-center">
      <img src="/icon/file.svg" alt="" className="svg-icon h-10 w-10 opacity-60" />
      <p className="text-sm font-medium text-gray-700 dark:text-gray-200">{title}</p>
      <p className="text-xs text-gray-500 dark:text-gray-400">{detail}</p>
    </div>
  );
}

/** A failure of the last load or tree load, and for an unfinished load the way to load it again. */
function Notice({ text, onLoadAgain }) {
  const { t } = useLanguage();
  if (!text && !onLoadAgain) return null;
  return (
    <div
      data-testid="list-notice"
      className="m-2 flex items-center gap-2 rounded-md bg-amber-50 p-2 text-xs text-amber-800 dark:bg-amber-900/30 dark:text-amber-200"
    >
      {text && <span className="flex-1 break-words">{text}</span>}
      {onLoadAgain && (
        <button type="button" className="btn-secondary ml-auto flex shrink-0 items-center gap-1" onClick={onLoadAgain}>
          <RotateCw aria-hidden="true" className="h-3 w-3" />
          {t('explorer_screen.load_again')}
        </button>
      )}
    </div>
  );
}

/** The middle pane: the chosen folder's items, filtered by the search, or what stands in their place. */
export default function MessageList({
  width,
  loadingWithoutDialog,
  selectedFolder,
  messages,
  shownMessages,
  selectedItemId,
  onSelect,
  notice,
  onLoadAgain,
}) {
  const { t } = useLanguage();
  let body;
  if (loadingWithoutDialog) {
    body = <Loader2 aria-label="Loading" className="mx-auto mt-10 h-6 w-6 animate-spin text-blue-600" />;
  } else if (!selectedFolder) {
    body = <Empty title={t('explorer_screen.select_folder_prompt')} detail={t('explorer_screen.choose_folder')} />;
  } else if (messages.length === 0) {
    body = <Empty title={t('explorer_screen.no_messages')} detail={t('explorer_screen.folder_empty')} />;
  } else {
    body = (
      <>
        <div className="border-b border-gray-200 px-3 py-2 dark:border-gray-700">
          <h2 className="truncate text-sm font-semibold text-gray-900 dark:text-gray-100">
            {selectedFolder.DisplayName || t('explorer_screen.selected_folder')}
          </h2>
          <p className="text-xs text-gray-500 dark:text-gray-400" data-testid="count-line">
            {countLine(shownMessages.length, messages.length, t('explorer_screen.filtered'))}
          </p>
        </div>
        {/* The grid holds only its rows: the folder's heading above it is no part of it. */}
        <div
          role="grid"
          aria-label={selectedFolder.DisplayName || t('explorer_screen.selected_folder')}
          className="flex min-h-0 flex-1 flex-col"
        >
          <div
            role="row"
            className="grid grid-cols-12 gap-2 border-b border-gray-200 bg-gray-50 px-3 py-1.5 text-[11px] font-semibold uppercase text-gray-500 dark:border-gray-700 dark:bg-gray-900/40 dark:text-gray-400"
          >
            <span role="columnheader" className="col-span-5">{t('explorer_screen.subject')}</span>
            <span role="columnheader" className="col-span-3">{t('explorer_screen.from')}</span>
            <span role="columnheader" className="col-span-2">{t('explorer_screen.date')}</span>
            {/* One part each is narrower than "Dimensione" or "Размер": the heading wraps within its column. */}
            <span role="columnheader" className="col-span-1 min-w-0 [overflow-wrap:anywhere]">{t('explorer_screen.size')}</span>
            <span role="columnheader" className="col-span-1 min-w-0 [overflow-wrap:anywhere]">{t('explorer_screen.attachment_abbr')}</span>
          </div>
          <div role="rowgroup" className="flex-1 overflow-auto" data-testid="message-rows">
            {shownMessages.map((message, index) => (
              <MessageRow
                key={message.Id ?? `row-${index}`}
                message={message}
                selected={selectedItemId !== undefined && message.Id === selectedItemId}
                onSelect={onSelect}
              />
            ))}
          </div>
        </div>
      </>
    );
  }
  return (
    <section
      data-testid="message-list"
      className="flex shrink-0 flex-col overflow-hidden rounded-lg bg-white dark:bg-gray-800"
      style={{ width }}
    >
      <Notice text={notice} onLoadAgain={onLoadAgain} />
      {body}
    </section>
  );
}


