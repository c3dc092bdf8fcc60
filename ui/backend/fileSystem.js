import { invoke } from './bridge.js';

/** The framework's code for the user's desktop folder. */
export const DESKTOP_DIRECTORY = 18;

export const resolveDesktopDirectory = () => invoke('plugin:path|resolve_directory', { directory: DESKTOP_DIRECTORY });
export const pathExists = (path) => invoke('plugin:fs|exists', { path });
export const makeDirectory = (path) => invoke('plugin:fs|mkdir', { path, options: { recursive: true } });
