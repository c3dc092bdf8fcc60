import { onDragDrop, onDragLeave, onDragOver } from '../backend/fileDrops.js';
import { useShellEvent } from '../frame/useShellEvent.js';

const SETUP_FAILED = 'Error setting up drag-drop listeners:';

/**
 * Hears of files dragged onto the window while the screen is shown: `onDragging(true)` while a drag passes over
 * it, `onDragging(false)` when it leaves or drops, and `onDrop(paths)` with the dropped paths.
 */
export function useFileDrops({ onDragging, onDrop }) {
  useShellEvent(onDragOver, () => onDragging(true), SETUP_FAILED);
  useShellEvent(onDragLeave, () => onDragging(false), SETUP_FAILED);
  useShellEvent(
    onDragDrop,
    ({ payload }) => {
      onDragging(false);
      onDrop(Array.isArray(payload?.paths) ? payload.paths : []);
    },
    SETUP_FAILED,
  );
}
