import { describe, expect, it } from 'vitest';

import { CONVERT_PROGRESS_EVENT } from '../backend/backendApi.js';
import { CONVERT_STARTED_EVENT } from '../backend/conversionEvents.js';
import { installMockBridge } from '../tests/mock-bridge.js';
import { followConvertCall } from './followConvertCall.js';

// A call followed for `path`, with what it was told, in order.
function followed(path, underWay) {
  const told = [];
  const call = followConvertCall({
    path,
    underWay,
    onAnnounced: (id, announced) => told.push(['announced', id, announced.filePath]),
    onProgress: (count) => told.push(['progress', count]),
  });
  return { call, told };
}

const cancelsSent = (mock) => mock.calls.filter((call) => call.name === 'pst_cancel').map((call) => call.args.conversionId);

describe('followConvertCall', () => {
  // Beside the live call of a.ics, a call of b.ics was cancelled before its engine run announced itself.
  const announcements = [
    ['names its own file', { conversionId: 'conv_2', filePath: '/data/a.ics' }, ['conv_2'], []],
    ["names the cancelled call's file, which ends that engine run", { conversionId: 'conv_1', filePath: '/data/b.ics' }, [], ['conv_1']],
    ['names no file under way, its path spelled otherwise', { conversionId: 'conv_3', filePath: 'C:\\data\\a.ics' }, ['conv_3'], []],
    ['carries no identifier', { filePath: '/data/a.ics' }, [], []],
  ];

  it.each(announcements)('takes an announcement that %s as the live call says', async (_label, payload, liveIds, cancels) => {
    const mock = installMockBridge({ handlers: { pst_cancel: { value: 'Operation cancelled' } } });
    const underWay = new Set();
    const cancelled = followed('/data/b.ics', underWay);
    const live = followed('/data/a.ics', underWay);
    await Promise.all([cancelled.call.ready, live.call.ready]);
    cancelled.call.cancel();

    mock.emit(CONVERT_STARTED_EVENT, payload);
    expect(live.told.map(([, id]) => id)).toEqual(liveIds);
    expect(live.call.runId()).toBe(liveIds[0] ?? null);
    expect(cancelsSent(mock)).toEqual(cancels);
    // A cancelled call tells the screen nothing of its engine run.
    expect(cancelled.told).toEqual([]);
  });

  it('tells the announcement before the progress that came ahead of it, and hears nothing once ended', async () => {
    const mock = installMockBridge();
    const underWay = new Set();
    const { call, told } = followed('/data/a.ics', underWay);
    await call.ready;
    mock.emit(CONVERT_PROGRESS_EVENT, { conversionId: 'conv_2', current: 3, total: 12 });
    mock.emit(CONVERT_STARTED_EVENT, { conversionId: 'conv_2', filePath: '/data/a.ics' });
    mock.emit(CONVERT_PROGRESS_EVENT, { conversionId: 'conv_other', current: 11, total: 12 });
    mock.emit(CONVERT_PROGRESS_EVENT, { conversionId: 'conv_2' });
    expect(told).toEqual([
      ['announced', 'conv_2', '/data/a.ics'],
      ['progress', { current: 3, total: 12 }],
      ['progress', { current: 0, total: 0 }],
    ]);

    call.end();
    mock.emit(CONVERT_PROGRESS_EVENT, { conversionId: 'conv_2', current: 4, total: 12 });
    expect(told).toHaveLength(3);
    expect(underWay.size).toBe(0);
    await expect.poll(() => mock.listenerCount(CONVERT_STARTED_EVENT) + mock.listenerCount(CONVERT_PROGRESS_EVENT)).toBe(0);
  });
});
