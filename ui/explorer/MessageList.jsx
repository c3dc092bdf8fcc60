import { Loader2, RotateCw } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';

import { useLanguage } from '../frame/language/useLanguage.js';
import MessageRow, { CELL_PLACES, COLUMNS, FIRST_ITEM_ROW } from './MessageRow.jsx';
import { countLine } from './messageFilter.js';
import { ROW_HEIGHT, useWindowedRows } from './useWindowedRows.js';

// Keys that move the keyboard's place in the list, and where to.
const MOVES = {
  ArrowDown: (at) => at + 1,
  ArrowUp: (at) => at - 1,
  PageDown: (at, page) => at + page,
  PageUp: (at, page) => at - page,
  Home: () => 0,
  End: (at, page, count) => count - 1,
};

/** What a cancelled or failed load left, in words that tell the two apart. */
function outcomeText(outcome, t) {
  if (!outcome) return null;
  if (outcome.outcome === 'failed') return t('explorer_screen.load_failed');
  return t('explorer_screen.load_cancelled')
    .replace('{count}', String(outcome.received))
    .replace('{total}', outcome.total === null ? '?' : String(outcome.total));
}

function Empty({ title, detail }) {
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-2 p-6 text-center">
      <img src="/icon/file.svg" alt="" className="svg-icon h-10 w-10 opacity-60" />
      <p className="text-sm font-medium text-gray-700 dark:text-gray-200">{title}</p>
      <p className="text-xs text-gray-500 dark:text-gray-400">{detail}</p>
    </div>
  );
}

/** A failure of the last load or tree load, and for an unfinished load what happened and the way to load it again. */
function Notice({ text, outcome, onLoadAgain }) {
  const { t } = useLanguage();
  if (!text && !outcome && !onLoadAgain) return null;
  return (
    <div
      data-testid="list-notice"
      className="m-2 flex items-center gap-2 rounded-md bg-amber-50 p-2 text-xs text-amber-800 dark:bg-amber-900/30 dark:text-amber-200"
    >
      <span className="flex flex-1 flex-col break-words">
        {outcome && <span data-testid="load-outcome">{outcomeText(outcome, t)}</span>}
        {text && <span>{text}</span>}
      </span>
      {onLoadAgain && (
        <button type="button" className="btn-secondary ml-auto flex shrink-0 items-center gap-1" onClick={onLoadAgain}>
          <RotateCw aria-hidden="true" className="h-3 w-3" />
          {t('explorer_screen.load_again')}
        </button>
      )}
    </div>
  );
}

/**
 * The rows in view of the shown items. One row takes the Tab key; the arrows, Page Up/Down, Home and End move it,
 * and Enter or Space opens it.
 */
function Rows({ messages, selectedItemId, onSelect }) {
  const { boxRef, first, last, totalHeight, showRow } = useWindowedRows(messages.length);
  const [active, setActive] = useState(0);
  // A key moved the place: its row takes the focus once it is drawn.
  const focusWanted = useRef(false);
  const [box, setBox] = useState(null);
  const setBoxes = useCallback(
    (element) => {
      boxRef(element);
      setBox(element);
    },
    [boxRef],
  );
  const at = Math.min(active, Math.max(0, messages.length - 1));

  useEffect(() => {
    if (!focusWanted.current || !box) return;
    const row = box.querySelector(`[data-index="${at}"]`);
    if (row) {
      row.focus();
      focusWanted.current = false;
    }
  });

  const onKeyDown = (event) => {
    const move = MOVES[event.key];
    if (!move || messages.length === 0) return;
    event.preventDefault();
    const page = Math.max(1, Math.floor((box?.clientHeight ?? ROW_HEIGHT) / ROW_HEIGHT) - 1);
    const next = Math.max(0, Math.min(messages.length - 1, move(at, page, messages.length)));
    setActive(next);
    showRow(next);
    focusWanted.current = true;
  };

  const rows = [];
  for (let index = first; index < last; index += 1) {
    const message = messages[index];
    rows.push(
      <MessageRow
        key={message.Id ?? `row-${index}`}
        message={message}
        index={index}
        selected={selectedItemId !== undefined && message.Id === selectedItemId}
        focusable={index === at}
        onSelect={onSelect}
        onFocusRow={setActive}
      />,
    );
  }
  return (
    <div role="rowgroup" className="flex-1 overflow-auto" data-testid="message-rows" ref={setBoxes} onKeyDown={onKeyDown}>
      <div style={{ height: totalHeight, position: 'relative' }}>
        <div style={{ position: 'absolute', top: first * ROW_HEIGHT, left: 0, right: 0 }}>{rows}</div>
      </div>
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
  outcome,
  onLoadAgain,
}) {
  const { t, language } = useLanguage();
  let body;
  if (loadingWithoutDialog) {
    body = <Loader2 aria-label={t('explorer_screen.loading')} className="mx-auto mt-10 h-6 w-6 animate-spin text-blue-600" />;
  } else if (!selectedFolder) {
    body = <Empty title={t('explorer_screen.select_folder_prompt')} detail={t('explorer_screen.choose_folder')} />;
  } else if (messages.length === 0 && outcome) {
    // Nothing arrived: the notice above says why; the folder is not said to be empty.
    body = null;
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
            {countLine(shownMessages.length, messages.length, t, language)}
          </p>
        </div>
        {/* The grid holds only its rows: the folder's heading above it is no part of it. */}
        <div
          role="grid"
          aria-label={selectedFolder.DisplayName || t('explorer_screen.selected_folder')}
          aria-rowcount={shownMessages.length + FIRST_ITEM_ROW - 1}
          className="flex min-h-0 flex-1 flex-col"
        >
          <div
            role="row"
            aria-rowindex={1}
            style={{ gridTemplateColumns: COLUMNS, gridTemplateRows: 'auto auto' }}
            className="grid gap-x-2 border-b border-gray-200 bg-gray-50 px-3 py-1.5 text-[11px] font-semibold uppercase text-gray-500 dark:border-gray-700 dark:bg-gray-900/40 dark:text-gray-400"
          >
            <span role="columnheader" style={CELL_PLACES[0]} className="truncate">{t('explorer_screen.subject')}</span>
            <span role="columnheader" style={CELL_PLACES[1]} className="truncate font-normal">{t('explorer_screen.from')}</span>
            <span role="columnheader" style={CELL_PLACES[2]} className="self-center truncate">{t('explorer_screen.date')}</span>
            {/* Narrower than "Dimensione" or "Размер": the heading wraps within its column. */}
            <span role="columnheader" style={CELL_PLACES[3]} className="min-w-0 self-center [overflow-wrap:anywhere]">
              {t('explorer_screen.size')}
            </span>
            <span role="columnheader" style={CELL_PLACES[4]} className="min-w-0 self-center [overflow-wrap:anywhere]">
              {t('explorer_screen.attachment_abbr')}
            </span>
          </div>
          <Rows messages={shownMessages} selectedItemId={selectedItemId} onSelect={onSelect} />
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
      <Notice text={notice} outcome={outcome} onLoadAgain={onLoadAgain} />
      {body}
    </section>
  );
}


