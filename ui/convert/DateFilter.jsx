import { useAppActions, useAppState } from '../frame/store/useApp.js';
import { useLanguage } from '../frame/language/useLanguage.js';
import { datesReversed } from './conversionRules.js';
import DateField from './DateField.jsx';
import OptionCheckbox from './OptionCheckbox.jsx';

/** The date filter: a switch, two days, and a warning while the start lies after the end. */
export default function DateFilter({ disabled }) {
  const exportSettings = useAppState((state) => state.exportSettings);
  const { updateExportSettings } = useAppActions();
  const { t } = useLanguage();
  const { filters } = exportSettings;
  const on = Boolean(filters.useDateFilter);
  const setFilters = (changed) => updateExportSettings({ filters: { ...filters, ...changed } });
  const setDay = (end, value) => setFilters({ dateRange: { ...filters.dateRange, [end]: value } });
  const day = (end, textKey) => (
    <DateField
      name={end === 'start' ? 'startDate' : 'endDate'}
      label={t(textKey)}
      value={filters.dateRange?.[end] ?? ''}
      disabled={!on || disabled}
      onChange={(value) => setDay(end, value)}
    />
  );
  return (
    <section className="rounded-xl border border-gray-200 bg-white p-4 dark:border-gray-700 dark:bg-gray-800">
      <h2 className="mb-3 text-sm font-semibold text-gray-900 dark:text-white">{t('conversion_screen.filters')}</h2>
      <OptionCheckbox
        name="useDateFilter"
        label={t('conversion_screen.apply_date_filters')}
        checked={on}
        disabled={disabled}
        onChange={(checked) => setFilters({ useDateFilter: checked })}
      />
      <div className={`mt-2 flex items-start gap-3 ${on ? '' : 'opacity-50'}`}>
        {day('start', 'conversion_screen.start_date')}
        {day('end', 'conversion_screen.end_date')}
      </div>
      {datesReversed(filters) && (
        <p role="alert" className="mt-2 text-xs text-red-600 dark:text-red-400">
          Start date must be before end date.
        </p>
      )}
    </section>
  );
}
