import { Pause, Play, X } from 'lucide-react';
import { forwardRef } from 'react';

/** The run under way: its file, its count, a bar (determinate once the engine reports a total) and the controls. */
export default forwardRef(function ProgressPanel({ progress, isPaused, onPause, onResume, onCancel }, ref) {
  const { current, total, file } = progress;
  const determinate = total > 0;
  const filled = determinate ? Math.min(100, (current / total) * 100) : 0;
  return (
    <section ref={ref} data-testid="progress-panel" className="rounded-xl border border-blue-200 bg-blue-50 p-4 dark:border-blue-800 dark:bg-blue-900/20">
      <div className="mb-2 flex items-center justify-between gap-3 text-xs text-gray-800 dark:text-gray-200">
        <span data-testid="progress-label" className="truncate">{`Converting ${file}...`}</span>
        <span data-testid="progress-count" className="shrink-0">
          {determinate ? `${current} of ${total}` : `${current} items`}
        </span>
      </div>
      <div
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={determinate ? total : undefined}
        aria-valuenow={determinate ? current : undefined}
        className="h-2 w-full overflow-hidden rounded-full bg-blue-100 dark:bg-blue-950"
      >
        {determinate ? (
          <div data-testid="progress-fill" className="h-full bg-blue-600 transition-all" style={{ width: `${filled}%` }} />
        ) : (
          <div data-testid="progress-indeterminate" className="animate-progress-indeterminate h-full w-full bg-blue-600" />
        )}
      </div>
      <div className="mt-3 flex justify-center gap-2">
        {isPaused ? (
          <button type="button" onClick={onResume} className="btn-primary flex items-center gap-1">
            <Play aria-hidden="true" className="h-3.5 w-3.5" />
            Resume
          </button>
        ) : (
          <button type="button" onClick={onPause} className="btn-secondary flex items-center gap-1">
            <Pause aria-hidden="true" className="h-3.5 w-3.5" />
            Pause
          </button>
        )}
        <button type="button" onClick={onCancel} className="btn-danger flex items-center gap-1">
          <X aria-hidden="true" className="h-3.5 w-3.5" />
          Cancel
        </button>
      </div>
    </section>
  );
});
