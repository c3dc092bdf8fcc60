import { useAppActions, useAppState } from '../frame/store/useApp.js';
import { useLanguage } from '../frame/language/useLanguage.js';
import { maxSizeOf } from './conversionRules.js';
import OptionCheckbox from './OptionCheckbox.jsx';

// A missing key shows this value; only "Include attachments" is on by default.
const shownValue = (options, key) => (key in options ? Boolean(options[key]) : key === 'includeAttachments');

/** The conversion options; each change writes the whole options record back with that one key replaced. */
export default function ConversionOptions({ disabled }) {
  const exportSettings = useAppState((state) => state.exportSettings);
  const { updateExportSettings } = useAppActions();
  const { t } = useLanguage();
  const options = exportSettings.options ?? {};
  const { format } = exportSettings;
  const setOption = (key, value) => updateExportSettings({ options: { ...options, [key]: value } });
  const box = (key, textKey) => (
    <OptionCheckbox
      name={key}
      label={t(textKey)}
      checked={shownValue(options, key)}
      disabled={disabled}
      onChange={(checked) => setOption(key, checked)}
    />
  );
  const splitting = format === 'pst' && shownValue(options, 'splitResultantPst');
  return (
    <section className="rounded-xl border border-gray-200 bg-white p-4 dark:border-gray-700 dark:bg-gray-800">
      <h2 className="mb-3 text-sm font-semibold text-gray-900 dark:text-white">
        {t('conversion_screen.conversion_options')}
      </h2>
      <div className="grid grid-cols-2 gap-x-4 gap-y-2">
        {box('includeAttachments', 'conversion_screen.include_attachments')}
        {box('removeDuplicateMessages', 'conversion_screen.remove_duplicate_messages')}
        <div className="space-y-2">
          {box('migrateWithoutAttachments', 'conversion_screen.migrate_without_attachments')}
          {format === 'pst' && box('splitResultantPst', 'conversion_screen.split_resultant_pst')}
          {splitting && (
            <label className="block text-xs text-gray-700 dark:text-gray-300">
              <span className="mb-1 block">{t('conversion_screen.max_size_mb')}</span>
              <input
                type="number"
                name="maxPstSize"
                min="1"
                value={options.maxPstSize ?? ''}
                placeholder={t('conversion_screen.enter_max_size')}
                disabled={disabled}
                onChange={(event) => setOption('maxPstSize', maxSizeOf(event.target.value))}
                className="w-40 rounded-md border border-gray-300 px-2 py-1 text-xs dark:border-gray-600 dark:bg-gray-700 dark:text-white"
              />
            </label>
          )}
        </div>
        <div className="space-y-2">
          {box('saveAttachmentsSeparately', 'conversion_screen.save_attachments_separately')}
          {format === 'pdf' && box('createSinglePdfPerFolder', 'conversion_screen.create_single_pdf')}
        </div>
      </div>
    </section>
  );
}
