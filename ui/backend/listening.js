/** Ends a listening started by one of the backend's `listen…` calls, given its promise; safe to call twice. */
export { unlisten as stopListening } from './bridge.js';
