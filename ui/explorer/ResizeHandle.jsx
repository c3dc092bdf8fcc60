/** The 4-pixel bar between two panes; pressing it starts a drag of the pane to its left. */
export default function ResizeHandle({ onStart, testId }) {
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      data-testid={testId}
      className="group flex w-1 shrink-0 cursor-col-resize items-center justify-center hover:bg-blue-500"
      onMouseDown={onStart}
    >
      <span className="h-6 w-0.5 rounded bg-gray-300 group-hover:bg-white dark:bg-gray-600" />
    </div>
  );
}
