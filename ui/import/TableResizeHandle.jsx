import { clampTableHeight } from './importDisplay.js';

/** A thin bar whose drag changes the detected table's height by the pointer's vertical movement. */
export default function TableResizeHandle({ height, onResize }) {
  const startDrag = (event) => {
    event.preventDefault();
    const startY = event.clientY;
    const startHeight = height;
    const move = (moved) => onResize(clampTableHeight(startHeight + moved.clientY - startY));
    const stop = () => {
      document.removeEventListener('mousemove', move);
      document.removeEventListener('mouseup', stop);
    };
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', stop);
  };
  return (
    <div
      data-testid="table-resize-handle"
      role="separator"
      aria-orientation="horizontal"
      className="h-1.5 w-full cursor-row-resize rounded bg-gray-200 hover:bg-blue-400 dark:bg-gray-700"
      onMouseDown={startDrag}
    />
  );
}
