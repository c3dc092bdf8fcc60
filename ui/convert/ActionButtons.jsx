import { RefreshCw } from 'lucide-react';

import { useLanguage } from '../frame/language/useLanguage.js';
import { fill } from './conversionRules.js';

const ConversionIcon = () => <img src="/icon/conversion.svg" alt="" className="svg-icon h-4 w-4" />;

/** The start buttons of an idle screen, and "Convert More Files" once a run has left results or an error. */
export default function ActionButtons({ state, readyCount, settingsMissing, handlers }) {
  const { t } = useLanguage();
  const { isConverting, conversionResults, conversionError, canResume, isResuming, offeredRun } = state;
  const idle = !isConverting && conversionResults.length === 0;
  const blocked = settingsMissing || isConverting;
  return (
    <div className="flex flex-wrap items-center justify-center gap-2">
      {idle && canResume && (
        <button
          type="button"
          className="btn-secondary flex items-center gap-1 disabled:opacity-50"
          disabled={isResuming}
          onClick={handlers.handleResumeFromCheckpoint}
        >
          <RefreshCw aria-hidden="true" className="h-3.5 w-3.5" />
          Resume Conversion
        </button>
      )}
      {idle && readyCount === 1 && (
        <button type="button" className="btn-primary flex items-center gap-1 disabled:opacity-50" disabled={blocked} onClick={handlers.handleExportFile}>
          <ConversionIcon />
          Export File
        </button>
      )}
      {idle && readyCount > 1 && (
        <button
          type="button"
          className="btn-primary flex items-center gap-1 disabled:opacity-50"
          disabled={blocked}
          onClick={handlers.handleExportAllFiles}
        >
          <ConversionIcon />
          Export All Files
        </button>
      )}
      {idle && readyCount === 0 && (
        <button type="button" className="btn-primary flex items-center gap-1 disabled:opacity-50" disabled onClick={handlers.handleStartConversion}>
          <ConversionIcon />
          Start Conversion
        </button>
      )}
      {idle && canResume && offeredRun && (
        <p data-testid="resume-offer" className="basis-full text-center text-xs text-gray-700 dark:text-gray-300">
          {fill(t('conversion_screen.resume_offer'), offeredRun)}
        </p>
      )}
      {(conversionResults.length > 0 || conversionError) && (
        <button type="button" className="btn-secondary" onClick={handlers.resetResults}>
          Convert More Files
        </button>
      )}
    </div>
  );
}
