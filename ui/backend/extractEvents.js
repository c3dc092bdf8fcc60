/**
 * The events of a streamed folder extraction. A load hears all three through its run (runProtocol.js); each call
 * resolves with the function that ends its listening, and its handler gets the event's payload.
 */
import { listen } from './bridge.js';

export const EXTRACT_STARTED_EVENT = 'extract-started';
// Items come in batches: { extractionId, items: [...] }, many items per event.
export const EXTRACT_ITEMS_EVENT = 'extract-items';
export const EXTRACT_PROGRESS_EVENT = 'extract-progress';

// A missing payload counts as an empty object.
const payloadOf = (message) => (message && message.payload && typeof message.payload === 'object' ? message.payload : {});

const listenToPayloads = (event) => (handler) => listen(event, (message) => handler(payloadOf(message)));

/** Hears every extraction's start: { extractionId, pstFilePath, folderId }. */
export const onExtractStarted = listenToPayloads(EXTRACT_STARTED_EVENT);
export const onExtractItems = listenToPayloads(EXTRACT_ITEMS_EVENT);
export const onExtractProgress = listenToPayloads(EXTRACT_PROGRESS_EVENT);
