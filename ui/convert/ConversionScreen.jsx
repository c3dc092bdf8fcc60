import { useEffect, useRef } from 'react';

import { chooseOutputFolder } from '../backend/conversionEvents.js';
import { useAppActions, useAppState } from '../frame/store/useApp.js';
import ActionButtons from './ActionButtons.jsx';
import ConversionOptions from './ConversionOptions.jsx';
import { readyFiles } from './conversionRules.js';
import DateFilter from './DateFilter.jsx';
import ErrorPanel from './ErrorPanel.jsx';
import FormatTiles from './FormatTiles.jsx';
import OutputDirectory from './OutputDirectory.jsx';
import ProgressPanel from './ProgressPanel.jsx';
import ResultsPanel from './ResultsPanel.jsx';
import SelectedFiles from './SelectedFiles.jsx';
import StepFooter from './StepFooter.jsx';
import { useConversionRun } from './useConversionRun.js';
import { useResumeOffer } from './useResumeOffer.js';

const STARTING = { current: 0, total: 100, file: 'Starting conversion...' };

/** The third step: the output format, options, filter and folder, and the runs that convert the ready files. */
export default function ConversionScreen() {
  const pstFiles = useAppState((state) => state.pstFiles);
  const exportSettings = useAppState((state) => state.exportSettings);
  const { updateExportSettings } = useAppActions();
  const run = useConversionRun();
  const offer = useResumeOffer();
  const { isConverting, conversionResults, conversionError, isCancelled, keptAfterCancel } = run;
  const ready = readyFiles(pstFiles);

  // A run's controls, and then its outcome, come into view: at the window's first size they lie below the fold.
  const progressRef = useRef(null);
  const outcomeRef = useRef(null);
  const wasConverting = useRef(false);
  useEffect(() => {
    const into = isConverting ? progressRef.current : wasConverting.current ? outcomeRef.current : null;
    wasConverting.current = isConverting;
    into?.scrollIntoView({ block: 'nearest' });
  }, [isConverting]);

  // A cancel that left a checkpoint is offered to be resumed; what that adds above and in the outcome stays in view.
  const { offerAfterCancel, offeredRun } = offer;
  useEffect(() => {
    if (keptAfterCancel) offerAfterCancel(keptAfterCancel);
  }, [keptAfterCancel, offerAfterCancel]);
  useEffect(() => {
    if (keptAfterCancel) outcomeRef.current?.scrollIntoView({ block: 'nearest' });
  }, [keptAfterCancel, offeredRun]);

  // The checks of the start handlers, in their order; answers the first failing text or null.
  const firstFailingCheck = (checks) => {
    const texts = {
      1: !exportSettings.outputPath && 'Please select an output directory',
      2: !exportSettings.format && 'Please select a conversion format',
      3: ready.length === 0 && 'No valid PST files selected for conversion',
    };
    return checks.map((check) => texts[check]).find(Boolean) || null;
  };

  const start = (checks, progress, { resume = false, clearCancelled = false } = {}) => {
    const failing = firstFailingCheck(checks);
    if (failing) {
      run.showError(failing);
      return;
    }
    if (resume) offer.setIsResuming(true);
    run.start(progress, { resume, clearCancelled });
  };

  const handlers = {
    handleStartConversion: () => start([1, 2, 3], STARTING, { clearCancelled: true }),
    handleExportFile: () => start([1, 2], { current: 0, total: 100, file: ready[0]?.name ?? '' }),
    handleExportAllFiles: () => start([1, 2, 3], STARTING),
    handleResumeFromCheckpoint: () =>
      start([1, 2, 3], { current: 0, total: 100, file: 'Resuming conversion...' }, { resume: true, clearCancelled: true }),
    resetResults: run.resetResults,
  };

  const handleBrowseOutput = async () => {
    try {
      const chosen = await chooseOutputFolder();
      if (typeof chosen === 'string' && chosen !== '') updateExportSettings({ outputPath: chosen });
    } catch (failure) {
      console.error('Error selecting output directory:', failure);
      run.showError('Failed to select output directory');
    }
  };

  const failedRows = isCancelled ? [] : conversionResults.filter((row) => !row.success);
  return (
    <div data-screen="Conversion" className="flex h-full flex-col" style={{ zoom: 0.9 }}>
      <div className="grid flex-1 grid-cols-1 gap-4 overflow-y-auto p-4 md:grid-cols-3">
        <aside className="space-y-4 md:col-span-1">
          <FormatTiles disabled={isConverting} />
          {pstFiles.length > 0 && <SelectedFiles files={ready} />}
        </aside>
        <div className="space-y-4 md:col-span-2">
          <ConversionOptions disabled={isConverting} />
          <DateFilter disabled={isConverting} />
          <OutputDirectory outputPath={exportSettings.outputPath} disabled={isConverting} onBrowse={handleBrowseOutput} />
          <ActionButtons
            state={{ ...run, ...offer }}
            readyCount={ready.length}
            settingsMissing={!exportSettings.format || !exportSettings.outputPath}
            handlers={handlers}
          />
          {isConverting && (
            <ProgressPanel
              ref={progressRef}
              progress={run.conversionProgress}
              isPaused={run.isPaused}
              onPause={run.handlePauseConversion}
              onResume={run.handleResumePaused}
              onCancel={run.handleCancelConversion}
            />
          )}
          <div ref={outcomeRef} className="space-y-4 empty:hidden">
            {conversionResults.length > 0 && !isCancelled && (
              <ResultsPanel rows={conversionResults} outputPath={exportSettings.outputPath} />
            )}
            {conversionError && (
              <ErrorPanel text={conversionError} isCancelled={isCancelled} failedRows={failedRows} kept={keptAfterCancel} />
            )}
          </div>
        </div>
      </div>
      <StepFooter disabled={isConverting} />
    </div>
  );
}
