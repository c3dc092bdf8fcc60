import { describe, expect, it } from 'vitest';

import { CANCELLED_TEXT, conversionRunReducer, IDLE_PROGRESS, initialRunState } from './conversionRunState.js';

const converting = {
  ...initialRunState,
  isConverting: true,
  activeConversionId: 'conv_1',
  conversionProgress: { current: 3, total: 9, file: 'a.ics' },
};
const row = { fileName: 'a.ics', success: true };
const kept = { InputPath: '/data/a.ics', Format: 'EML', OutputDirectory: '/out', NextIndex: 2432 };

describe('conversionRunReducer', () => {
  // the state before, the action, the fields that change (all others stay)
  const transitions = [
    [
      'a press after a cancel keeps the cancelled mark unless the button clears it',
      { ...initialRunState, isCancelled: true, conversionError: CANCELLED_TEXT, conversionResults: [row] },
      { type: 'pressed', progress: { current: 0, total: 100, file: 'x' }, clearCancelled: false },
      { isConverting: true, conversionError: null, conversionResults: [], conversionProgress: { current: 0, total: 100, file: 'x' } },
    ],
    [
      'a press that clears the cancelled mark',
      { ...initialRunState, isCancelled: true },
      { type: 'pressed', progress: IDLE_PROGRESS, clearCancelled: true },
      { isConverting: true, isCancelled: false },
    ],
    [
      'an announcement without an identifier keeps the run known, and starts the count of its file',
      converting,
      { type: 'announced', id: undefined, file: 'b.ics' },
      { conversionProgress: { current: 0, total: 0, file: 'b.ics' } },
    ],
    [
      'an announcement names the run to follow',
      converting,
      { type: 'announced', id: 'conv_2', file: 'b.ics' },
      { activeConversionId: 'conv_2', conversionProgress: { current: 0, total: 0, file: 'b.ics' } },
    ],
    [
      'a count keeps the file shown',
      converting,
      { type: 'counted', current: 5, total: 9 },
      { conversionProgress: { current: 5, total: 9, file: 'a.ics' } },
    ],
    [
      'results without a failure keep an error a control left',
      { ...converting, conversionError: 'Failed to cancel conversion: gone' },
      { type: 'results', rows: [row], error: null },
      { conversionResults: [row] },
    ],
    [
      'results with a failure show it',
      converting,
      { type: 'results', rows: [row], error: '1 of 1 file(s) failed' },
      { conversionResults: [row], conversionError: '1 of 1 file(s) failed' },
    ],
    [
      'the end lets go of a pause held to it',
      { ...converting, isPaused: true },
      { type: 'ended', unpause: true },
      { isConverting: false, isPaused: false, conversionProgress: { current: 100, total: 100, file: 'Completed' } },
    ],
    [
      'a cancel clears the run and says so',
      { ...converting, isPaused: true, conversionResults: [row] },
      { type: 'cancelled' },
      {
        isConverting: false,
        isPaused: false,
        isCancelled: true,
        conversionResults: [],
        conversionError: CANCELLED_TEXT,
        conversionProgress: IDLE_PROGRESS,
      },
    ],
    [
      'the checkpoint a cancel left shows on the cancelled screen',
      { ...initialRunState, isCancelled: true, conversionError: CANCELLED_TEXT },
      { type: 'kept', details: kept },
      { keptAfterCancel: kept },
    ],
    [
      'a checkpoint read back after the next run began shows nothing',
      converting,
      { type: 'kept', details: kept },
      {},
    ],
    [
      'a reset leaves an idle screen and keeps the run last known',
      { ...converting, isCancelled: true, conversionError: CANCELLED_TEXT, conversionResults: [row] },
      { type: 'reset' },
      { isConverting: false, isCancelled: false, conversionError: null, conversionResults: [], conversionProgress: IDLE_PROGRESS },
    ],
  ];

  it.each(transitions)('%s', (_label, before, action, changed) => {
    expect(conversionRunReducer(before, action)).toEqual({ ...before, ...changed });
  });

  it('refuses an action it does not know', () => {
    expect(() => conversionRunReducer(initialRunState, { type: 'paws' })).toThrow('unknown conversion run action paws');
  });
});
