import { cancelPstConversion } from '../backend/backendApi.js';
import { onConvertProgress, onConvertStarted } from '../backend/conversionEvents.js';
import { openRun } from '../backend/runProtocol.js';

const CONVERSION_EVENTS = { started: onConvertStarted, progress: onConvertProgress };

/**
 * Follows the engine run that one file's convert call starts, from before the call until `end`: its announcement,
 * then its progress. A cancel asked before the announcement ends the engine run as soon as it comes.
 *
 * The announcement names the call's file. One that names the file of no call under way (the path spelled otherwise)
 * is taken by a call that was not cancelled, since only the Conversion screen's calls are announced; a cancelled
 * call takes only its own file's, so that it never ends the engine run of a later call.
 *
 * @param {object} how
 * @param {string} how.path the file the call converts
 * @param {Set<{ path: string }>} how.underWay the calls under way: this one is among them until `end`
 * @param {(id: string, announced: object) => void} how.onAnnounced the engine run is known, with its announcement;
 *   not told once the call is cancelled
 * @param {(count: { current: number, total: number }) => void} how.onProgress a progress event of the engine run
 * @returns {{ path: string, ready: Promise<void>, runId: () => string|null, cancel: () => void, end: () => void }}
 *   `ready` once the events are heard (the call goes on without them when the listening fails); `cancel` for an
 *   engine run not announced yet
 */
export function followConvertCall({ path, underWay, onAnnounced, onProgress }) {
  const named = (payload) =>
    payload.filePath === path || (!engine.cancelled() && ![...underWay].some((call) => call.path === payload.filePath));
  const engine = openRun({
    events: CONVERSION_EVENTS,
    runIdOf: (payload) => payload.conversionId,
    announcement: { kind: 'started', matches: (payload) => Boolean(payload.conversionId) && named(payload) },
    onKnown: (id, announced) => {
      if (!engine.cancelled()) onAnnounced(id, announced);
    },
    onEvent: (_kind, payload) => onProgress({ current: Number(payload.current) || 0, total: Number(payload.total) || 0 }),
    cancelRun: cancelPstConversion,
  });
  const call = {
    path,
    ready: engine.ready.catch(() => {}),
    runId: engine.runId,
    cancel: () => {
      engine.cancel();
    },
    end: () => {
      underWay.delete(call);
      engine.end();
    },
  };
  underWay.add(call);
  return call;
}
