/**
 * A run of the shell that answers one call and streams events meanwhile: a folder's extraction, a detection, a
 * file's conversion. The events of every run of that kind arrive on the same channels, so a run keeps to its own by
 * its identifier. When the caller chooses the identifier it is known at once; otherwise the shell announces it in a
 * start event, and until then the run holds every event by the identifier it names and replays those of its own
 * once the announcement comes. A cancel asked before that is sent as soon as the identifier is known.
 */
import { followRun } from './followRun.js';

/** Streamed items reach the screen at most this often, so that thousands of them cost a few renders. */
export const ITEM_BATCH_MS = 100;

/**
 * Starts listening for one run.
 * @param {object} how
 * @param {Record<string, (handler: (payload: object) => void) => Promise<() => void>>} how.events the events to hear,
 *   by a kind of the caller's naming; each listens and gives its handler the event's payload
 * @param {(payload: object) => unknown} how.runIdOf the run an event's payload belongs to
 * @param {unknown} [how.runId] the run's identifier when the caller chose it
 * @param {{ kind: string, matches: (payload: object) => boolean }} [how.announcement] without `runId`: the kind of
 *   event that announces a run, and whether the announced run is this one
 * @param {(kind: string, payload: object) => void} how.onEvent an event of this run, in the order it came
 * @param {(runId: unknown, announced: object) => void} [how.onKnown] the identifier, once the announcement gave it,
 *   with the announcement's payload
 * @param {(runId: unknown) => Promise<unknown>} how.cancelRun asks the shell to end the run of that identifier
 * @returns {{ ready: Promise<void>, runId: () => unknown, cancelled: () => boolean, cancel: () => Promise<unknown>|null,
 *   end: () => Promise<void> }} `ready` once every event is heard (a call made after it loses none); `cancel`
 *   answers the cancel command it sent, or null when the identifier is not known yet; `end` stops the listening, and no event reaches `onEvent` after it.
 */
export function openRun({ events, runIdOf, runId = null, announcement = null, onEvent, onKnown, cancelRun }) {
  let known = runId;
  let cancelled = false;
  let ended = false;
  // Events that came before the run was known, by the run they name.
  const early = new Map();

  const becomeKnown = (id, announced) => {
    known = id;
    const kept = early.get(id) ?? [];
    early.clear();
    onKnown?.(id, announced);
    if (cancelled) {
      Promise.resolve(cancelRun(id)).catch(() => {});
      return;
    }
    for (const [kind, payload] of kept) if (!ended && !cancelled) onEvent(kind, payload);
  };

  const hear = (kind, payload) => {
    if (ended) return;
    if (announcement && kind === announcement.kind) {
      if (known === null && announcement.matches(payload)) becomeKnown(runIdOf(payload), payload);
      return;
    }
    const id = runIdOf(payload);
    if (known === null) {
      if (!early.has(id)) early.set(id, []);
      early.get(id).push([kind, payload]);
      return;
    }
    if (id === known && !cancelled) onEvent(kind, payload);
  };

  const following = followRun(Object.entries(events).map(([kind, listenTo]) => [listenTo, (payload) => hear(kind, payload)]));

  return {
    ready: following.ready,
    runId: () => known,
    cancelled: () => cancelled,
    cancel() {
      if (ended) return null;
      cancelled = true;
      early.clear();
      // A known run is asked each time, as each cancel button asks the shell; an unknown one once it is known.
      return known === null ? null : cancelRun(known);
    },
    end() {
      ended = true;
      early.clear();
      return following.stop();
    },
  };
}

/**
 * Gathers streamed items and shows all received so far at most once per `intervalMs`. With `leading` the first
 * item of a quiet spell shows at once and the rest of the interval waits for its end; without it every interval
 * shows at its end. `show` gets a new array each time.
 */
export function itemBatches({ show, intervalMs = ITEM_BATCH_MS, leading = false }) {
  const received = [];
  let timer = null;
  // With `leading`: items arrived after the interval's first showing.
  let waiting = false;

  const showAll = () => show([...received]);
  const intervalEnded = () => {
    timer = null;
    if (!leading) {
      showAll();
    } else if (waiting) {
      waiting = false;
      showAll();
      timer = setTimeout(intervalEnded, intervalMs);
    }
  };
  const stop = () => {
    clearTimeout(timer);
    timer = null;
    waiting = false;
  };

  return {
    add(items) {
      received.push(...items);
      if (timer !== null) {
        if (leading) waiting = true;
        return;
      }
      if (leading) showAll();
      timer = setTimeout(intervalEnded, intervalMs);
    },
    /** Whether items arrived that the screen has not been shown. */
    unshown: () => waiting || (!leading && timer !== null),
    /** Shows everything received now, and starts over. */
    flush() {
      stop();
      showAll();
    },
    stop,
    received: () => [...received],
    count: () => received.length,
  };
}
