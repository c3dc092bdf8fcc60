import { useLanguage } from '../frame/language/useLanguage.js';

/** The output folder, shown read-only, with the Browse button that chooses it. */
export default function OutputDirectory({ outputPath, disabled, onBrowse }) {
  const { t } = useLanguage();
  return (
    <section>
      <h2 className="mb-1 text-sm font-semibold text-gray-900 dark:text-white">Output Directory</h2>
      <div className="flex">
        <input
          type="text"
          readOnly
          name="outputPath"
          value={outputPath}
          placeholder={t('conversion_screen.select_output_directory')}
          className="flex-1 rounded-l-md border border-gray-300 px-2 py-1.5 text-xs dark:border-gray-600 dark:bg-gray-700 dark:text-white"
        />
        <button
          type="button"
          onClick={onBrowse}
          disabled={disabled}
          className="btn-primary flex items-center gap-1 rounded-l-none disabled:opacity-50"
        >
          <img src="/icon/folder.svg" alt="" className="svg-icon h-4 w-4" />
          {t('conversion_screen.browse')}
        </button>
      </div>
    </section>
  );
}
