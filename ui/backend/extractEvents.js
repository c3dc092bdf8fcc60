/**
 * The events of a streamed folder extraction. A load listens to all three at once and ends its listening with the
 * one function this answers.
 */
import { listen, unlisten } from './bridge.js';

export const EXTRACT_STARTED_EVENT = 'extract-started';
// Items come in batches: { extractionId, items: [...] }, many items per event.
export const EXTRACT_ITEMS_EVENT = 'extract-items';
export const EXTRACT_PROGRESS_EVENT = 'extract-progress';

// A missing payload counts as an empty object.
const payloadOf = (message) => (message && message.payload && typeof message.payload === 'object' ? message.payload : {});

/**
 * Registers the three listeners one after the other, each finished before the next begins.
 * @param {{ onStarted: (p: object) => void, onItems: (p: object) => void, onProgress: (p: object) => void }} handlers
 * @returns {Promise<() => Promise<void>>} the function that ends all three listenings
 */
export async function listenToExtraction({ onStarted, onItems, onProgress }) {
  const listenings = [];
  const stop = async () => {
    await Promise.all(listenings.splice(0).map((listening) => unlisten(listening)));
  };
  const pairs = [
    [EXTRACT_STARTED_EVENT, onStarted],
    [EXTRACT_ITEMS_EVENT, onItems],
    [EXTRACT_PROGRESS_EVENT, onProgress],
  ];
  for (const [event, handler] of pairs) {
    const listening = listen(event, (message) => handler(payloadOf(message)));
    listenings.push(listening);
    try {
      await listening;
    } catch (error) {
      await stop();
      throw error;
    }
  }
  return stop;
}
