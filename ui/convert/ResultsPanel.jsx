import { CheckCircle } from 'lucide-react';

import { useLanguage } from '../frame/language/useLanguage.js';
import { rowOutcomeText, rowProblems } from './conversionRules.js';

/** The problems a row's run met, under its name, in the engine's words. */
function RowProblems({ report }) {
  return (
    <div data-testid="row-problems" className="w-full text-amber-700 dark:text-amber-300">
      <p data-testid="row-problems-heading">{report.heading}</p>
      <ul className="ml-4 list-disc">
        {report.problems.map((problem, index) => (
          <li key={index} data-testid="row-problem" className="break-all">
            {problem}
          </li>
        ))}
      </ul>
    </div>
  );
}

/** One row: the file, what it gave, and the problems it met. */
function ResultRow({ row }) {
  const { t, language } = useLanguage();
  const report = rowProblems(row, t, language);
  return (
    <li
      data-testid="result-row"
      data-success={row.success ? 'true' : 'false'}
      data-problems={report ? 'true' : 'false'}
      className="flex flex-wrap items-center justify-between gap-x-3 text-xs"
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
      {row.note && (
        <p data-testid="row-note" className="w-full text-gray-600 dark:text-gray-400">
          {row.note}
        </p>
      )}
      {report && <RowProblems report={report} />}
    </li>
  );
}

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
          <ResultRow key={`${index}-${row.fileName}`} row={row} />
        ))}
      </ul>
      <p className="mt-2 text-xs text-gray-700 dark:text-gray-300">{`Files saved to: ${outputPath}`}</p>
    </section>
  );
}
