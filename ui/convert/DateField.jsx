import { CalendarDays, ChevronLeft, ChevronRight } from 'lucide-react';
import { useState } from 'react';

import { useLanguage } from '../frame/language/useLanguage.js';
import { dayText, isDayText, monthDays, weekdayNames } from './dayPicking.js';

/**
 * One day of the date filter: typed as YYYY-MM-DD, or chosen in the month shown under the field, which closes once
 * a day is chosen. The month lies in the page's flow, so it moves what is below it rather than covering it.
 * `value` is the stored day or the empty text; `onChange` gets a whole day or the empty text.
 */
export default function DateField({ name, label, value, disabled, onChange }) {
  const { language, t } = useLanguage();
  const [typed, setTyped] = useState(value);
  const [open, setOpen] = useState(false);
  const [month, setMonth] = useState(() => monthOf(value));
  // A stored day that changes from outside replaces what is typed; a field turned off closes its month.
  const [storedValue, setStoredValue] = useState(value);
  if (storedValue !== value) {
    setStoredValue(value);
    setTyped(value);
  }
  if (disabled && open) setOpen(false);

  const type = (text) => {
    setTyped(text);
    // Only a whole day, or nothing, is stored; a day half typed waits for its last digit.
    if (text === '' || isDayText(text)) onChange(text);
  };
  const choose = (day) => {
    onChange(day);
    setOpen(false);
  };
  const toggle = () => {
    if (!open) setMonth(monthOf(value));
    setOpen(!open);
  };
  const nameOf = (by) =>
    new Date(month.year, month.month + by, 1).toLocaleDateString(language, { month: 'long', year: 'numeric' });
  const step = (by) => setMonth(({ year, month: at }) => monthOf(dayText(year, at + by, 1)));
  return (
    <div className="flex-1 text-xs text-gray-700 dark:text-gray-300">
      <label className="mb-1 block" htmlFor={`date-${name}`}>
        {label}
      </label>
      <div className="flex">
        <input
          id={`date-${name}`}
          type="text"
          name={name}
          inputMode="numeric"
          placeholder={t('conversion_screen.date_format')}
          maxLength={10}
          value={typed}
          disabled={disabled}
          aria-invalid={typed !== '' && !isDayText(typed)}
          onChange={(event) => type(event.target.value.trim())}
          onBlur={() => setTyped(value)}
          className="w-full min-w-0 rounded-l-md border border-gray-300 px-2 py-1 text-xs aria-[invalid=true]:border-red-500 dark:border-gray-600 dark:bg-gray-700 dark:text-white"
        />
        <button
          type="button"
          aria-label={label}
          aria-expanded={open}
          data-testid={`${name}-picker`}
          disabled={disabled}
          onClick={toggle}
          className="rounded-r-md border border-l-0 border-gray-300 px-2 disabled:opacity-50 dark:border-gray-600"
        >
          <CalendarDays aria-hidden="true" className="h-3.5 w-3.5" />
        </button>
      </div>
      {open && (
        <div data-testid={`${name}-month`} className="mt-1 rounded-md border border-gray-200 p-2 dark:border-gray-600">
          <div className="mb-1 flex items-center justify-between">
            <button type="button" aria-label={nameOf(-1)} className="p-0.5" onClick={() => step(-1)}>
              <ChevronLeft aria-hidden="true" className="h-3.5 w-3.5" />
            </button>
            <span className="font-medium">{nameOf(0)}</span>
            <button type="button" aria-label={nameOf(1)} className="p-0.5" onClick={() => step(1)}>
              <ChevronRight aria-hidden="true" className="h-3.5 w-3.5" />
            </button>
          </div>
          <div className="grid grid-cols-7 gap-0.5 text-center">
            {weekdayNames(language).map((weekday, index) => (
              <span key={`weekday-${index}`} aria-hidden="true" className="text-[10px] text-gray-500 dark:text-gray-400">
                {weekday}
              </span>
            ))}
            {monthDays(month.year, month.month).map((day, index) =>
              day === null ? (
                <span key={`blank-${index}`} />
              ) : (
                <button
                  key={day}
                  type="button"
                  data-day={day}
                  aria-pressed={day === value}
                  onClick={() => choose(day)}
                  className={`rounded py-0.5 ${
                    day === value ? 'bg-blue-600 text-white' : 'hover:bg-gray-100 dark:hover:bg-gray-700'
                  }`}
                >
                  {Number(day.slice(8))}
                </button>
              ),
            )}
          </div>
        </div>
      )}
    </div>
  );
}

/** The month a day lies in, or this month for no day. */
function monthOf(day) {
  if (isDayText(day)) return { year: Number(day.slice(0, 4)), month: Number(day.slice(5, 7)) - 1 };
  const now = new Date();
  return { year: now.getFullYear(), month: now.getMonth() };
}
