import { useAppActions, useAppState } from '../frame/store/useApp.js';
import { useLanguage } from '../frame/language/useLanguage.js';
import { outputFormats } from './outputFormats.js';

/** The ten output formats as tiles; choosing one stores its id as the export format. */
export default function FormatTiles({ disabled }) {
  const exportSettings = useAppState((state) => state.exportSettings);
  const { updateExportSettings } = useAppActions();
  const { t } = useLanguage();
  const choose = (id) => {
    if (!disabled) updateExportSettings({ format: id });
  };
  return (
    <section className="rounded-xl border border-gray-200 bg-white p-4 dark:border-gray-700 dark:bg-gray-800">
      <h2 className="mb-3 text-sm font-semibold text-gray-900 dark:text-white">{t('conversion_screen.output_format')}</h2>
      <div role="radiogroup" className="grid grid-cols-2 gap-2">
        {outputFormats.map(({ id, label, icon }) => {
          const chosen = exportSettings.format === id;
          return (
            <label
              key={id}
              data-format={id}
              onClick={() => choose(id)}
              className={`flex cursor-pointer items-center gap-2 rounded-lg border px-2 py-1.5 text-xs font-medium transition-colors ${
                chosen
                  ? 'border-blue-500 bg-blue-50 text-blue-700 dark:border-blue-400 dark:bg-blue-900/30 dark:text-blue-200'
                  : 'border-gray-200 text-gray-700 hover:bg-gray-50 dark:border-gray-600 dark:text-gray-200 dark:hover:bg-gray-700'
              } ${disabled ? 'pointer-events-none opacity-50' : ''}`}
            >
              <input
                type="radio"
                name="output-format"
                value={id}
                checked={chosen}
                disabled={disabled}
                onChange={() => choose(id)}
                className="h-3.5 w-3.5"
              />
              <img src={icon} alt="" width="24" height="24" className="svg-icon h-6 w-6" />
              <span>{label}</span>
            </label>
          );
        })}
      </div>
    </section>
  );
}
