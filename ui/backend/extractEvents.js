/**
 * The events of a streamed folder extraction. A load listens to all three at once and ends its listening with the
 * one function this answers.
 */
import { listen } from './bridge.js';
import { followRun } from './followRun.js';

export const EXTRACT_STARTED_EVENT = 'extract-started';
// Items come in batches: { extractionId, items: [...] }, many items per event.
export const EXTRACT_ITEMS_EVENT = 'extract-items';
export const EXTRACT_PROGRESS_EVENT = 'extract-progress';

// A missing payload counts as an empty object.
const payloadOf = (message) => (message && message.payload && typeof message.payload === 'object' ? message.payload : {});

const listenToPayloads = (event) => (handler) => listen(event, (message) => handler(payloadOf(message)));

/**
 * Listens to the three events of an extraction.
 * @param {{ onStarted: (p: object) => void, onItems: (p: object) => void, onProgress: (p: object) => void }} handlers
 * @returns {Promise<() => Promise<void>>} once all three listen, the function that ends them; rejects when one
 *   cannot start, leaving none behind
 */
export async function listenToExtraction({ onStarted, onItems, onProgress }) {
  const following = followRun([
    [listenToPayloads(EXTRACT_STARTED_EVENT), onStarted],
    [listenToPayloads(EXTRACT_ITEMS_EVENT), onItems],
    [listenToPayloads(EXTRACT_PROGRESS_EVENT), onProgress],
  ]);
  await following.ready;
  return following.stop;
}
