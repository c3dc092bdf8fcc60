/** One usage tip of the help dialog: an icon in the tip's colour, a heading, and a text with one bold phrase. */
export default function HelpTip({ Icon, colour, heading, before, bold, after }) {
  return (
    <div className="flex gap-3 rounded-xl border border-transparent p-2 hover:border-gray-100 hover:bg-gray-50 dark:hover:border-gray-700 dark:hover:bg-gray-800/50">
      <Icon aria-hidden="true" className={`h-5 w-5 shrink-0 ${colour}`} />
      <div>
        <h3 className="mb-0.5 text-sm font-bold text-gray-900 dark:text-white">{heading}</h3>
        <p className="text-[11px] leading-relaxed text-gray-600 dark:text-gray-400">
          {before}
          <strong className={colour}>{bold}</strong>
          {after}
        </p>
      </div>
    </div>
  );
}
