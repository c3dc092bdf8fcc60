import { useEffect, useRef } from 'react';

import { stopListening } from '../backend/discoveryCommands.js';
import { onDragDrop, onDragLeave, onDragOver } from '../backend/fileDrops.js';

/**
 * Hears of files dragged onto the window while the screen is shown: `onDragging(true)` while a drag passes over
 * it, `onDragging(false)` when it leaves or drops, and `onDrop(paths)` with the dropped paths.
 */
export function useFileDrops({ onDragging, onDrop }) {
  const handlers = useRef({ onDragging, onDrop });
  handlers.current = { onDragging, onDrop };

  useEffect(() => {
    const listenings = [
      onDragOver(() => handlers.current.onDragging(true)),
      onDragLeave(() => handlers.current.onDragging(false)),
      onDragDrop(({ payload }) => {
        handlers.current.onDragging(false);
        handlers.current.onDrop(Array.isArray(payload?.paths) ? payload.paths : []);
      }),
    ];
    Promise.all(listenings).catch((failure) => console.error('Error setting up drag-drop listeners:', failure));
    return () => {
      for (const listening of listenings) stopListening(listening);
    };
  }, []);
}
