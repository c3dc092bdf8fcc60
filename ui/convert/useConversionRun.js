import { useEffect, useReducer, useRef } from 'react';

import {
  cancelPstConversion,
  convertPstMessages,
  mergePstFiles,
  pausePstConversion,
  readResumeDetails,
  resumePstConversion,
} from '../backend/backendApi.js';
import { useLanguage } from '../frame/language/useLanguage.js';
import { useAppState } from '../frame/store/useApp.js';
import {
  controlFailureText,
  datesReversed,
  failureSummary,
  fileNameOfPath,
  isMergeRun,
  judgeConversion,
  judgeMerge,
  mergedFileName,
  mergeOutputPath,
  messageOf,
  readyFiles,
  resumeJob,
  runOptions,
} from './conversionRules.js';
import { conversionRunReducer, initialRunState } from './conversionRunState.js';
import { followConvertCall } from './followConvertCall.js';
import { engineFormatName } from './outputFormats.js';
import {
  forgetLastConversion,
  forgetRunSettings,
  recallRunSettings,
  rememberLastConversion,
  rememberRunSettings,
} from './lastConversion.js';

/*
 * One run of runConversion. Pause and cancel act on the run they were pressed in, never on a finished one:
 * - `fileCall` follows the convert call under way (see followConvertCall), null between files;
 * - `pauseHeld` stops the loop before the next file; `pausedId` is the engine run that holds a pause file of ours;
 * - `cancelling` is the cancel command under way, awaited before a returned call is looked at, so a run that was
 *   killed on purpose is never taken for a failed file followed by the next one.
 */
function newRun() {
  return {
    merge: false,
    fileCall: null,
    cancelledPath: null,
    pauseHeld: false,
    pausedId: null,
    release: null,
    cancelling: null,
    cancelled: false,
  };
}

function releaseHold(run) {
  const release = run.release;
  run.release = null;
  release?.();
}

/** The run side of the Conversion screen: runs, progress, pause, resume, cancel and results. */
export function useConversionRun() {
  const pstFiles = useAppState((state) => state.pstFiles);
  const exportSettings = useAppState((state) => state.exportSettings);
  const { t } = useLanguage();
  const [shown, dispatch] = useReducer(conversionRunReducer, initialRunState);

  const runRef = useRef(null);
  // The convert calls under way, each followed until it returns: the current run's, and that of a run cancelled
  // before its engine run was announced, which is ended once it is.
  const callsRef = useRef(new Set());
  const mountedRef = useRef(true);

  useEffect(() => {
    mountedRef.current = true;
    const calls = callsRef.current;
    return () => {
      mountedRef.current = false;
      for (const call of [...calls]) call.end();
      const run = runRef.current;
      if (run) releaseHold(run);
    };
  }, []);

  // A pause asked before the engine run existed reaches it here; a refusal undoes the pause on the screen.
  function pauseEngineRun(run, id) {
    pausePstConversion(id).then(
      () => {
        run.pausedId = id;
      },
      (failure) => {
        console.error('Error pausing conversion:', failure);
        run.pauseHeld = false;
        releaseHold(run);
        dispatch({ type: 'unpaused' });
        window.alert(`Failed to pause conversion: ${controlFailureText(failure)}`);
      },
    );
  }

  /**
   * One file's convert call, its engine run followed while it lasts: answers {value} or {failure}, or null when
   * the run was cancelled or the screen left before the call could start.
   */
  async function convertFile(run, { file, formatName, outputPath, options }) {
    const call = followConvertCall({
      path: file.path,
      underWay: callsRef.current,
      onAnnounced: (id, announced) => {
        rememberLastConversion(announced);
        dispatch({ type: 'announced', id, file: fileNameOfPath(announced.filePath) });
        if (run.pauseHeld && run.pausedId === null) pauseEngineRun(run, id);
      },
      onProgress: (count) => dispatch({ type: 'counted', ...count }),
    });
    run.fileCall = call;
    try {
      // Listening first, so that no event of the engine run passes unheard.
      await call.ready;
      if (run.cancelled || !mountedRef.current) return null;
      rememberRunSettings(file.path, { format: formatName, outputPath, options: { ...options, resume: false } });
      return { value: await convertPstMessages(file.path, formatName, outputPath, 'all', options) };
    } catch (failure) {
      return { failure };
    } finally {
      run.fileCall = null;
      call.end();
    }
  }

  // True when the run is to stop here: it was cancelled, or a cancel under way for it succeeds.
  async function stopped(run) {
    if (run.cancelling) await run.cancelling;
    return run.cancelled || !mountedRef.current;
  }

  async function holdWhilePaused(run) {
    while (run.pauseHeld && !run.cancelled && mountedRef.current) {
      await new Promise((resolve) => {
        run.release = resolve;
      });
    }
  }

  async function mergeFiles(run, files, outputPath, options) {
    const name = mergedFileName(new Date());
    const outputFile = mergeOutputPath(outputPath, name);
    dispatch({ type: 'step', label: `Merging ${files.length} MBOX files into ${name}...` });
    let answer;
    let failure;
    try {
      answer = await mergePstFiles(
        files.map((file) => file.path),
        outputFile,
        options,
      );
    } catch (error) {
      failure = error;
    }
    if (await stopped(run)) return;
    const verdict =
      failure === undefined ? judgeMerge(answer, files.length, t) : { success: false, error: messageOf(failure, null) };
    if (verdict.success) {
      // The engine takes the next free name when the file exists already: the row names the file it wrote.
      const mergedFile = verdict.mergedFile ?? outputFile;
      const row = {
        fileName: fileNameOfPath(mergedFile),
        success: true,
        result: {
          MergedFile: mergedFile,
          Message: verdict.partial ? verdict.message || t('conversion_screen.merged_with_problems') : 'Successfully merged MBOX files',
          Errors: verdict.errors,
        },
        hasErrors: verdict.partial,
        partialSuccess: verdict.partial,
      };
      dispatch({ type: 'results', rows: [row] });
      forgetLastConversion({ quiet: true });
      return;
    }
    console.error('Merge error:', failure === undefined ? answer : failure);
    dispatch({ type: 'failed', error: verdict.error || 'Failed to merge MBOX files' });
  }

  // The interrupted conversions of the ready files, each as its checkpoint records it; files without one are left be.
  async function interruptedJobs(files) {
    const jobs = [];
    for (const file of files) {
      const details = await readResumeDetails(file.path);
      const job = resumeJob(file, details, recallRunSettings(file.path), exportSettings, t);
      if (job) jobs.push(job);
    }
    return jobs;
  }

  /** Converts each job's file in turn; a job is {file, formatName, outputPath, options, label?, note?}. */
  async function convertEach(run, jobs) {
    const rows = [];
    for (const [index, job] of jobs.entries()) {
      const { file } = job;
      await holdWhilePaused(run);
      if (run.cancelled || !mountedRef.current) return;
      const label = job.label ?? `File ${index + 1}/${jobs.length}: ${file.name}`;
      dispatch({ type: 'step', label });
      const answer = await convertFile(run, job);
      if (answer === null || (await stopped(run))) return;
      const { value, failure } = answer;
      const verdict =
        failure === undefined ? judgeConversion(value) : { success: false, error: messageOf(failure, 'Conversion failed') };
      if (verdict.success) {
        rows.push({
          fileName: file.name,
          success: true,
          result: value,
          hasErrors: value?.HasErrors ?? false,
          partialSuccess: value?.PartialSuccess ?? false,
          ...(job.note ? { note: job.note } : {}),
        });
        forgetRunSettings(file.path);
      } else {
        console.error(`Conversion error for ${file.name}:`, failure === undefined ? verdict.error : failure);
        rows.push({ fileName: file.name, success: false, error: verdict.error });
      }
    }
    const summary = failureSummary(rows);
    dispatch({ type: 'results', rows, error: summary });
    if (!summary) forgetLastConversion();
  }

  const runConversion = async (resume = false) => {
    const run = newRun();
    runRef.current = run;
    const files = readyFiles(pstFiles);
    const { outputPath, format, filters } = exportSettings;
    try {
      if (files.length === 0) {
        dispatch({ type: 'failed', error: 'No PST files selected.' });
      } else if (!outputPath || !format) {
        dispatch({ type: 'failed', error: 'Please select an output folder and format.' });
      } else if (datesReversed(filters)) {
        dispatch({ type: 'failed', error: 'Start date must be before end date.' });
      } else {
        const formatName = engineFormatName(format);
        const options = runOptions(exportSettings, resume);
        dispatch({ type: 'started' });
        run.merge = !resume && isMergeRun(formatName, files);
        if (run.merge) await mergeFiles(run, files, outputPath, options);
        else if (!resume) await convertEach(run, files.map((file) => ({ file, formatName, outputPath, options })));
        else {
          // A resume goes on with each interrupted run as it was started, never with the screen's format or folder.
          const jobs = await interruptedJobs(files);
          if (jobs.length === 0) dispatch({ type: 'failed', error: t('conversion_screen.no_interrupted_run') });
          else await convertEach(run, jobs);
        }
      }
    } catch (failure) {
      if (run.cancelled || !mountedRef.current) return;
      dispatch({ type: 'failed', error: messageOf(failure, 'Conversion failed.') });
    }
    if (run.cancelled || !mountedRef.current) return;
    // A pause that reached the last engine run after its last item holds nothing any more: its pause file goes.
    if (run.pauseHeld && run.pausedId !== null) resumePstConversion(run.pausedId).catch(() => {});
    dispatch({ type: 'ended', unpause: run.pauseHeld });
  };

  const handlePauseConversion = async () => {
    const run = runRef.current;
    // A merge cannot be paused, and a finished run is no run to pause.
    const live = run && !run.merge && !run.cancelled;
    if (!live) {
      window.alert('No active conversion to pause');
      return;
    }
    run.pauseHeld = true;
    const id = run.fileCall?.runId() ?? null;
    if (id === null) {
      // Between two files, or before the next engine run has announced itself: the loop holds, and a run that
      // announces itself meanwhile is paused at once.
      dispatch({ type: 'paused' });
      return;
    }
    try {
      await pausePstConversion(id);
      run.pausedId = id;
      dispatch({ type: 'paused' });
    } catch (failure) {
      console.error('Error pausing conversion:', failure);
      run.pauseHeld = false;
      releaseHold(run);
      window.alert(`Failed to pause conversion: ${controlFailureText(failure)}`);
    }
  };

  const handleResumePaused = async () => {
    const run = runRef.current;
    if (!run || run.merge || run.cancelled) {
      window.alert('No active conversion to resume');
      return;
    }
    if (run.pausedId !== null) {
      try {
        await resumePstConversion(run.pausedId);
      } catch (failure) {
        console.error('Error resuming conversion:', failure);
        window.alert(`Failed to resume conversion: ${controlFailureText(failure)}`);
        return;
      }
      run.pausedId = null;
    }
    run.pauseHeld = false;
    dispatch({ type: 'unpaused' });
    releaseHold(run);
  };

  // What a cancel left in the output folder, as the checkpoint of the file under way records it: the items a resume
  // keeps and goes on after.
  const tellWhatStayed = async (path) => {
    const details = await readResumeDetails(path);
    if (!mountedRef.current || runRef.current?.cancelledPath !== path) return;
    if (details && details.InputPath === path && Number.isInteger(details.NextIndex)) dispatch({ type: 'kept', details });
  };

  // `interrupted` is the file whose engine run the cancel ended, null when it ended none.
  const enterCancelled = (run, interrupted = null) => {
    if (run) {
      run.cancelled = true;
      run.cancelledPath = interrupted;
      releaseHold(run);
    }
    dispatch({ type: 'cancelled' });
    if (interrupted !== null) tellWhatStayed(interrupted);
  };

  const handleCancelConversion = async () => {
    const run = runRef.current;
    // A file's engine run is cancelled by its own identifier, and one not announced yet once it is; between two
    // files there is nothing to end, and the batch simply stops. A merge has no identifier of its own: the last
    // announced run is asked, as before.
    const call = run && !run.merge ? run.fileCall : null;
    const id = run && !run.merge ? (call?.runId() ?? null) : shown.activeConversionId;
    if (id === null) {
      call?.cancel();
      enterCancelled(run);
      return;
    }
    // The run is marked cancelled before anyone awaiting the command goes on, so the loop never sees the killed
    // engine run as a failed file.
    const interrupted = call?.path ?? null;
    const cancelling = cancelPstConversion(id).then(
      () => {
        // Nothing more of the ended engine run reaches the screen.
        call?.end();
        enterCancelled(run, interrupted);
        return true;
      },
      (failure) => {
        console.error('Error cancelling conversion:', failure);
        dispatch({ type: 'failed', error: `Failed to cancel conversion: ${controlFailureText(failure)}` });
        return false;
      },
    );
    if (run) run.cancelling = cancelling;
    await cancelling;
    if (run && run.cancelling === cancelling) run.cancelling = null;
  };

  /** A start button's run: shown at once with its first progress line, then run with its own checks. */
  const start = (progress, { resume = false, clearCancelled = false } = {}) => {
    dispatch({ type: 'pressed', progress, clearCancelled });
    runConversion(resume);
  };

  return {
    ...shown,
    start,
    showError: (error) => dispatch({ type: 'failed', error }),
    handlePauseConversion,
    handleResumePaused,
    handleCancelConversion,
    resetResults: () => dispatch({ type: 'reset' }),
  };
}
