/** One labelled check box of the options or filters. */
export default function OptionCheckbox({ label, checked, disabled, onChange, name }) {
  return (
    <label className={`flex items-center gap-2 text-xs text-gray-700 dark:text-gray-300 ${disabled ? 'opacity-60' : ''}`}>
      <input
        type="checkbox"
        name={name}
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
        className="h-3.5 w-3.5 rounded border-gray-300"
      />
      <span>{label}</span>
    </label>
  );
}
