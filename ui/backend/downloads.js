/**
 * Files the interface saves: handed to the web view's own download handling, which the shell saves in the user's
 * Downloads folder. The shell reports each download's end as "window:download-finished" ({name, path}) or
 * "window:download-failed" ({name, error}); `saveDownload` answers once its download has ended that way.
 */
import { listen } from './bridge.js';

export const DOWNLOAD_FINISHED_EVENT = 'window:download-finished';
export const DOWNLOAD_FAILED_EVENT = 'window:download-failed';

// Downloads handed over and not yet ended, oldest first.
const waiting = [];
let listening = null;

// The shell names a download after the name the page gave; an outcome whose name matches none goes to the oldest.
function settle(name, outcome) {
  if (waiting.length === 0) return;
  let at = waiting.findIndex((entry) => entry.name === name);
  if (at < 0) at = 0;
  const [entry] = waiting.splice(at, 1);
  outcome(entry);
}

function listenOnce() {
  if (!listening) {
    listening = Promise.all([
      listen(DOWNLOAD_FINISHED_EVENT, ({ payload }) => settle(payload?.name, (entry) => entry.resolve(payload?.path ?? ''))),
      listen(DOWNLOAD_FAILED_EVENT, ({ payload }) =>
        settle(payload?.name, (entry) => entry.reject(new Error(payload?.error || 'the file could not be saved'))),
      ),
    ]).catch((error) => {
      listening = null;
      throw error;
    });
  }
  return listening;
}

/**
 * Saves bytes as a file through the web view's download handling.
 * @param {Uint8Array} bytes
 * @param {string} type
 * @param {string} name
 * @returns {Promise<string>} the saved file's path; rejects with the shell's reason when the save failed
 */
export async function saveDownload(bytes, type, name) {
  await listenOnce();
  const outcome = new Promise((resolve, reject) => waiting.push({ name, resolve, reject }));
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
  }
  try {
    return await outcome;
  } finally {
    URL.revokeObjectURL(url);
  }
}
