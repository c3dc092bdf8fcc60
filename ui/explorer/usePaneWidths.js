import { useCallback, useEffect, useState } from 'react';

import {
  FOLDER_PANE_DEFAULT,
  FOLDER_PANE_LIMITS,
  LIST_PANE_DEFAULT,
  LIST_PANE_LIMITS,
  draggedWidth,
  fitPanesToWindow,
} from './paneWidths.js';

/** The widths of the folder and list panes: dragged by their handles, shrunk when the window narrows. */
export function usePaneWidths() {
  const [widths, setWidths] = useState({ folder: FOLDER_PANE_DEFAULT, list: LIST_PANE_DEFAULT });

  useEffect(() => {
    const onResize = () => setWidths((now) => fitPanesToWindow(window.innerWidth, now.folder, now.list));
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  const startDrag = useCallback(
    (pane) => (event) => {
      event.preventDefault();
      const startX = event.clientX;
      const limits = pane === 'folder' ? FOLDER_PANE_LIMITS : LIST_PANE_LIMITS;
      const startWidth = widths[pane];
      const body = document.body.style;
      const saved = { userSelect: body.userSelect, cursor: body.cursor };
      body.userSelect = 'none';
      body.cursor = 'col-resize';
      const onMove = (move) => {
        const width = draggedWidth(startWidth, startX, move.clientX, limits);
        setWidths((now) => ({ ...now, [pane]: width }));
      };
      const onUp = () => {
        body.userSelect = saved.userSelect;
        body.cursor = saved.cursor;
        window.removeEventListener('mousemove', onMove);
        window.removeEventListener('mouseup', onUp);
      };
      window.addEventListener('mousemove', onMove);
      window.addEventListener('mouseup', onUp);
    },
    [widths],
  );

  return { folderPaneWidth: widths.folder, listPaneWidth: widths.list, startDrag };
}
