import { invoke, listen, windowLabel } from './bridge.js';

/** The event that the framework sends a page whenever its own window changes size. */
export const WINDOW_RESIZED_EVENT = 'window:resized';

// Every window command addresses the window the page runs in.
function windowCommand(command, args = {}) {
  return invoke(`plugin:window|${command}`, { label: windowLabel(), ...args });
}

const logical = (width, height) => ({ Logical: { width, height } });

export const setWindowSize = (width, height) => windowCommand('set_size', { value: logical(width, height) });
export const setWindowMinSize = (width, height) => windowCommand('set_min_size', { value: logical(width, height) });
export const setWindowResizable = (resizable) => windowCommand('set_resizable', { value: resizable });
export const centerWindow = () => windowCommand('center');
export const isWindowMaximized = () => windowCommand('is_maximized');
export const minimizeWindow = () => windowCommand('minimize');
export const maximizeWindow = () => windowCommand('maximize');
export const unmaximizeWindow = () => windowCommand('unmaximize');
export const closeWindow = () => windowCommand('close');

/** Calls the handler on every resize of the current window; resolves with the function that ends it. */
export const onWindowResized = (handler) =>
  listen(WINDOW_RESIZED_EVENT, handler, { target: { kind: 'Window', label: windowLabel() } });

/** The attribute by which the framework's page script knows the element whose press moves the window. */
export const DRAG_REGION_ATTRIBUTE = 'data-calyvex-drag-region';
