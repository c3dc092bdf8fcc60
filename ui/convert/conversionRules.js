/**
 * The Conversion screen's decisions that need no screen: which runs merge, what counts as a converted file, how a
 * run's options and texts are made. Pure functions, so the rules can be read and tested as a table.
 */

/** A translated text with its "{name}" placeholders filled in from `values`, each value as it stands (a "$" too). */
export const fill = (text, values) =>
  Object.entries(values).reduce((filled, [name, value]) => filled.replaceAll(`{${name}}`, () => String(value)), text);

/** The ready files of the store, in list order. */
export const readyFiles = (pstFiles) => (pstFiles ?? []).filter((file) => file?.status === 'ready');

/** A failure's message: an Error's text, or the fallback for a plain rejection text or nothing. */
export function messageOf(failure, fallback) {
  const message = failure && typeof failure === 'object' ? failure.message : undefined;
  return typeof message === 'string' && message !== '' ? message : fallback;
}

/** A pause, resume or cancel failure: its message, else the failure's own text. */
export function controlFailureText(failure) {
  return messageOf(failure, String(failure));
}

const nonEmptyText = (value) => typeof value === 'string' && value !== '';

/**
 * Whether one file's conversion counts as done, from the engine's answer.
 * @returns {{ success: true } | { success: false, error: string }}
 */
export function judgeConversion(value) {
  const answer = value && typeof value === 'object' ? value : {};
  if (nonEmptyText(answer.Error)) return { success: false, error: answer.Error };
  const converted = Array.isArray(answer.ConvertedFiles) && answer.ConvertedFiles.length > 0;
  if (answer.Success === true || answer.PartialSuccess === true || converted) return { success: true };
  const firstError = Array.isArray(answer.Errors) && answer.Errors.length > 0 ? String(answer.Errors[0]) : '';
  return { success: false, error: firstError || 'Conversion failed - no files were created' };
}

/** The texts of an answer's `Errors`, empty when it has none. */
export const errorsOf = (answer) => (Array.isArray(answer?.Errors) ? answer.Errors.map(String) : []);

/**
 * What a merge gave, from the engine's answer and the number of files handed to it: an `Error`, an explicit `Success`
 * false, or no merged file (nothing was written, say when the filters left no item) is a failure with the engine's
 * reason; an input that was not read, or any `Errors`, is a partial success that carries the engine's reasons. `t`
 * gives the screen's own words.
 * @returns {{ success: true, partial: boolean, errors: string[], mergedFile: string|null, message: string|null }
 *   | { success: false, error: string|null }}
 */
export function judgeMerge(value, inputCount, t) {
  const answer = value && typeof value === 'object' ? value : {};
  if (nonEmptyText(answer.Error)) return { success: false, error: answer.Error };
  if (nonEmptyText(answer.error)) return { success: false, error: answer.error };
  const errors = errorsOf(answer);
  if (answer.Success === false) return { success: false, error: errors[0] || null };
  if (answer.MergedFile === '' || answer.TotalMessages === 0) {
    return { success: false, error: nonEmptyText(answer.Message) ? answer.Message : t('conversion_screen.no_merged_file') };
  }
  const read = Number.isInteger(answer.InputFiles) ? answer.InputFiles : inputCount;
  if (read < inputCount && errors.length === 0) {
    errors.push(fill(t('conversion_screen.inputs_not_read'), { count: inputCount - read, total: inputCount }));
  }
  return {
    success: true,
    partial: errors.length > 0,
    errors,
    mergedFile: nonEmptyText(answer.MergedFile) ? answer.MergedFile : null,
    message: nonEmptyText(answer.Message) ? answer.Message : null,
  };
}

/** Several ready calendar files to MBOX become one merged file instead of one output each. */
export function isMergeRun(formatName, files) {
  return formatName === 'MBOX' && files.length > 1 && files.every((file) => String(file.path).toLowerCase().endsWith('.ics'));
}

/** "merged_" and the UTC time to the second, with ":" and "." made "-", and ".mbox". */
export function mergedFileName(now) {
  const stamp = now.toISOString().replace(/[:.]/g, '-').slice(0, 19);
  return `merged_${stamp}.mbox`;
}

/** The merged file's path in the output folder, with forward slashes only. */
export const mergeOutputPath = (outputFolder, name) => `${outputFolder}/${name}`.replace(/\\/g, '/');

/** Whether the date filter is on with a start day after its end day. */
export function datesReversed(filters) {
  const { useDateFilter, dateRange } = filters ?? {};
  const start = dateRange?.start;
  const end = dateRange?.end;
  return Boolean(useDateFilter && start && end && start > end);
}

/** The options a run sends: every stored option, the filters the engine reads, and whether it resumes. */
export function runOptions(exportSettings, resume) {
  const { options = {}, filters = {} } = exportSettings ?? {};
  return {
    ...options,
    dateFilterEnabled: Boolean(filters.useDateFilter),
    startDate: filters.dateRange?.start ?? null,
    endDate: filters.dateRange?.end ?? null,
    folderFilterEnabled: Boolean(filters.useFolderFilter),
    folderName: filters.folderName ?? '',
    resume: Boolean(resume),
  };
}

/**
 * How "Resume Conversion" goes on with a file's interrupted conversion: in the format and output folder that its
 * checkpoint records, with the options that run started with when they are known (else those on the screen), and
 * saying which run it resumes. Null when the checkpoint is not this file's (another file of the same stem shares its
 * name), so that another run's checkpoint is never touched.
 */
export function resumeJob(file, details, remembered, exportSettings, t) {
  if (!details || details.InputPath !== file.path) return null;
  const known =
    remembered?.format === details.Format &&
    remembered?.outputPath === details.OutputDirectory &&
    remembered?.options !== null &&
    typeof remembered?.options === 'object';
  const options = { ...(known ? remembered.options : runOptions(exportSettings, true)), resume: true };
  const run = { format: details.Format, folder: details.OutputDirectory };
  return {
    file,
    formatName: details.Format,
    outputPath: details.OutputDirectory,
    options,
    label: fill(t('conversion_screen.resume_label'), { ...run, file: file.name }),
    note: fill(t(known ? 'conversion_screen.resume_note' : 'conversion_screen.resume_note_screen_options'), run),
  };
}

/** The stored maximum size of a typed text: the whole number it begins with, or the empty text. */
export function maxSizeOf(text) {
  if (text === '' || text === null || text === undefined) return '';
  const number = Number.parseInt(String(text), 10);
  return Number.isNaN(number) ? '' : number;
}

/** The summary of a finished run's rows; null when every file succeeded. */
export function failureSummary(rows) {
  const failed = rows.filter((row) => !row.success).length;
  if (failed === 0) return null;
  if (failed === rows.length) return `All ${rows.length} file(s) failed to convert. See results for details.`;
  return `${failed} of ${rows.length} file(s) failed to convert. See results for details.`;
}

/** What a result row shows at its right. */
export function rowOutcomeText(row) {
  if (!row.success) return 'Failed';
  const result = row.result ?? {};
  for (const key of ['TotalConverted', 'TotalExported', 'Message']) {
    const value = result[key];
    if (value !== undefined && value !== null && value !== 0 && value !== '') return String(value);
  }
  return 'Success';
}

/**
 * What a success row says of the problems its run met (items or attachments left out, inputs not read), in the
 * engine's words; null when it met none. `t` and `language` give the heading in the user's language.
 * @returns {{ heading: string, problems: string[] } | null}
 */
export function rowProblems(row, t, language) {
  if (!row.success) return null;
  const problems = errorsOf(row.result);
  if (problems.length === 0 && !row.hasErrors && !row.partialSuccess) return null;
  const one = new Intl.PluralRules(language).select(problems.length) === 'one';
  const count = fill(t(one ? 'conversion_screen.problem_count_one' : 'conversion_screen.problem_count_other'), {
    count: problems.length,
  });
  const heading = t(row.partialSuccess ? 'conversion_screen.problems_heading_partial' : 'conversion_screen.problems_heading_completed');
  return { heading: fill(heading, { problems: count }), problems };
}

/** The last path component, by either separator. */
export function fileNameOfPath(path) {
  if (!path) return '';
  return String(path).split(/[\\/]/).pop();
}
