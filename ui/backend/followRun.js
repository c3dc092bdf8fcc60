/**
 * Listening to shell events for a span of time: a run's length, or a component's life. Every listening that ends
 * goes through here, so that ending one is written once: it also ends a listening that is still being set up, and
 * an event the shell sends after the end, before it has heard of the end, reaches no handler.
 */
import { unlisten } from './bridge.js';

/**
 * Starts listening to all the given events at once.
 * @param {Array<[(handler: Function) => Promise<() => void>, Function]>} listeners pairs of one of the backend's
 *   `on…` calls and the handler it is to call
 * @returns {{ ready: Promise<void>, stop: () => Promise<void> }} `ready` resolves once every listening has started,
 *   so a run started after it loses no event; it rejects with the first failure, after ending the others. `stop`
 *   ends every listening; safe to call at any time and more than once.
 */
export function followRun(listeners) {
  let following = true;
  const listenings = listeners.map(([listenTo, handler]) =>
    listenTo((...delivered) => {
      if (following) handler(...delivered);
    }),
  );
  const stop = async () => {
    following = false;
    await Promise.all(listenings.splice(0).map((listening) => unlisten(listening)));
  };
  const ready = Promise.all(listenings).then(
    () => undefined,
    async (failure) => {
      await stop();
      throw failure;
    },
  );
  return { ready, stop };
}
