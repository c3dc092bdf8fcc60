import { useCallback, useEffect, useState } from 'react';

import {
  DRAG_REGION_ATTRIBUTE,
  closeWindow,
  isWindowMaximized,
  maximizeWindow,
  minimizeWindow,
  onWindowResized,
  unmaximizeWindow,
} from '../../backend/windowCommands.js';
import { useShellEvent } from '../useShellEvent.js';
import MacWindowButtons from './MacWindowButtons.jsx';
import { titleBarPlatform } from './titleBarPlatform.js';
import WindowsWindowButtons from './WindowsWindowButtons.jsx';

/** Stands in for the system title bar of the frameless main window: drag region and window buttons. */
export default function TitleBar() {
  const [platform] = useState(() => titleBarPlatform(navigator.userAgent));
  const [maximized, setMaximized] = useState(false);

  // The window can change state without the buttons (a double click on the bar), so the label follows the window.
  const readMaximized = useCallback(() => {
    isWindowMaximized()
      .then((value) => setMaximized(Boolean(value)))
      .catch(() => {});
  }, []);
  useEffect(() => {
    readMaximized();
  }, [readMaximized]);
  useShellEvent(onWindowResized, readMaximized);

  const actions = {
    maximized,
    onMinimize: () => minimizeWindow().catch((error) => console.error('Failed to minimize window:', error)),
    onToggleMaximize: async () => {
      try {
        if (await isWindowMaximized()) {
          await unmaximizeWindow();
          setMaximized(false);
        } else {
          await maximizeWindow();
          setMaximized(true);
        }
      } catch (error) {
        console.error('Failed to maximize/unmaximize window:', error);
      }
    },
    onClose: () => closeWindow().catch((error) => console.error('Failed to close window:', error)),
  };

  const corners = platform === 'windows' ? 'rounded-t-xl' : 'rounded-t-lg';
  const dragRegion = { [DRAG_REGION_ATTRIBUTE]: '' };
  return (
    <div
      {...dragRegion}
      data-testid="title-bar"
      data-platform={platform}
      className={`drag flex h-8 w-full shrink-0 select-none items-center justify-between border-b border-gray-200 bg-white dark:border-gray-700 dark:bg-gray-800 ${corners}`}
    >
      <div className="flex h-full items-center">{platform === 'darwin' && <MacWindowButtons {...actions} />}</div>
      <div className="flex h-full items-center">
        {platform !== 'darwin' && <WindowsWindowButtons {...actions} />}
      </div>
    </div>
  );
}
