/**
 * Files dragged onto the main window from outside: the framework tells the window's own page when a drag passes
 * over it, leaves it, and drops (with the dropped paths).
 */
import { listen, windowLabel } from './bridge.js';

export const DRAG_OVER_EVENT = 'window:drag-over';
export const DRAG_LEAVE_EVENT = 'window:drag-leave';
export const DRAG_DROP_EVENT = 'window:drag-drop';

const ownWindow = () => ({ target: { kind: 'Window', label: windowLabel() } });

/** Each resolves with the function that ends the listening; the handler receives `{ event, id, payload }`. */
export const onDragOver = (handler) => listen(DRAG_OVER_EVENT, handler, ownWindow());
export const onDragLeave = (handler) => listen(DRAG_LEAVE_EVENT, handler, ownWindow());
export const onDragDrop = (handler) => listen(DRAG_DROP_EVENT, handler, ownWindow());
