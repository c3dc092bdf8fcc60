import { CheckCircle } from 'lucide-react';

import { rowOutcomeText } from './conversionRules.js';

/** The rows of the last run, each with what it gave, and where the files went. */
export default function ResultsPanel({ rows, outputPath }) {
  return (
    <section data-testid="results-panel" className="rounded-xl border border-green-200 bg-green-50 p-4 dark:border-green-800 dark:bg-green-900/20">
      <h3 className="mb-2 flex items-center gap-2 text-sm font-semibold text-green-800 dark:text-green-300">
        <CheckCircle aria-hidden="true" className="h-4 w-4" />
        Conversion Completed
      </h3>
      <ul className="space-y-1">
        {rows.map((row, index) => (
          <li
            key={`${index}-${row.fileName}`}
            data-testid="result-row"
            data-success={row.success ? 'true' : 'false'}
            className="flex items-center justify-between gap-3 text-xs"
          >
            <span className="truncate text-gray-800 dark:text-gray-200" title={row.fileName}>
              {row.fileName}
            </span>
            <span
              data-testid="result-outcome"
              className={`shrink-0 ${row.success ? 'text-green-700 dark:text-green-300' : 'text-red-600 dark:text-red-400'}`}
            >
              {rowOutcomeText(row)}
            </span>
          </li>
        ))}
      </ul>
      <p className="mt-2 text-xs text-gray-700 dark:text-gray-300">{`Files saved to: ${outputPath}`}</p>
    </section>
  );
}
