import { useAppActions } from '../frame/store/useApp.js';
import { useLanguage } from '../frame/language/useLanguage.js';

const STEPS = ['explorer_screen.import', 'explorer_screen.explorer', 'explorer_screen.convert'];

/** The bar under the screen: back to the Explorer, the three steps with Convert current, and a Next that leads nowhere. */
export default function StepFooter({ disabled }) {
  const { setScreen } = useAppActions();
  const { t } = useLanguage();
  return (
    <footer className="flex items-center justify-between border-t border-gray-200 bg-white px-6 py-3 dark:border-gray-700 dark:bg-gray-800">
      <button type="button" className="btn-secondary disabled:opacity-50" disabled={disabled} onClick={() => setScreen('explorer')}>
        {t('explorer_screen.previous')}
      </button>
      <ol className="flex items-center gap-4 text-xs">
        {STEPS.map((key, index) => {
          const current = index === STEPS.length - 1;
          return (
            <li
              key={key}
              aria-current={current ? 'step' : undefined}
              className={`flex items-center gap-1.5 ${current ? 'font-semibold text-blue-600 dark:text-blue-400' : 'text-gray-500 dark:text-gray-400'}`}
            >
              <span
                className={`flex h-5 w-5 items-center justify-center rounded-full text-[10px] ${
                  current ? 'bg-blue-600 text-white' : 'bg-gray-200 text-gray-700 dark:bg-gray-700 dark:text-gray-200'
                }`}
              >
                {index + 1}
              </span>
              {t(key)}
            </li>
          );
        })}
      </ol>
      <button type="button" className="btn-primary disabled:opacity-50" disabled>
        {t('explorer_screen.next')}
      </button>
    </footer>
  );
}
