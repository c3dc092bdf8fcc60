import { useLanguage } from '../frame/language/useLanguage.js';

/** The ready files a run converts, under their count. */
export default function SelectedFiles({ files }) {
  const { t } = useLanguage();
  return (
    <section className="rounded-xl border border-gray-200 bg-white p-4 dark:border-gray-700 dark:bg-gray-800">
      <h2 className="mb-2 text-sm font-semibold text-gray-900 dark:text-white">
        {t('conversion_screen.selected_files').replace('{count}', String(files.length))}
      </h2>
      <ul data-testid="selected-files" className="max-h-[13rem] space-y-1 overflow-y-auto">
        {files.map((file) => (
          <li key={file.id} className="flex items-center gap-2 text-xs text-gray-700 dark:text-gray-300">
            <img src="/icon/file.svg" alt="" className="svg-icon h-4 w-4 shrink-0" />
            <span className="truncate" title={file.path}>
              {file.name}
            </span>
          </li>
        ))}
      </ul>
    </section>
  );
}
