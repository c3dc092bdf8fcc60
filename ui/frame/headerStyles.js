/** The shared looks of the header: its four buttons, their icons, and the two menus. */
export const headerButtonClass =
  'flex items-center rounded-md bg-gray-100 p-1.5 transition-colors duration-200 hover:bg-gray-200 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 focus-visible:ring-offset-2 dark:bg-gray-700 dark:hover:bg-gray-600 dark:focus-visible:ring-offset-gray-800';

export const headerIconClass = 'h-4 w-4 text-gray-600 dark:text-gray-400';

export const menuPanelClass = 'absolute right-0 z-50 mt-2 rounded-md bg-white py-1 shadow-lg dark:bg-gray-800';

export const menuEntryClass = (selected) =>
  `block w-full px-4 py-2 text-left text-sm ${
    selected
      ? 'bg-blue-100 text-blue-700 dark:bg-blue-900 dark:text-blue-300'
      : 'text-gray-700 hover:bg-gray-100 dark:text-gray-300 dark:hover:bg-gray-700'
  }`;
