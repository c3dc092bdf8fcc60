import { afterEach, describe, expect, it, vi } from 'vitest';

import { appReducer } from './appReducer.js';
import { ActionTypes, initialState } from './appState.js';

const file = (id, path, extra = {}) => ({ id, name: `${id}.ics`, path, size: 10, status: 'ready', error: null, ...extra });

function filledState() {
  const a = file('a', '/home/u/a.ics');
  const b = file('b', '/home/u/b.ics');
  return {
    ...initialState,
    pstFiles: [a, b],
    selectedFile: a,
    folderTree: { Folders: [] },
    selectedFolder: { id: 'root' },
    messages: [{ id: 'm1' }],
    selectedMessage: { id: 'm1' },
  };
}

const FIELDS = Object.keys(initialState);

// Each case: the action, and the fields it may change with their expected values.
const cases = [
  [ActionTypes.SET_SCREEN, 'explorer', { currentScreen: 'explorer' }],
  [ActionTypes.SET_PST_FILES, [file('z', '/z.ics')], (payload) => ({ pstFiles: payload })],
  [ActionTypes.ADD_PST_FILE, file('c', '/home/u/c.ics'), (payload, before) => ({ pstFiles: [...before.pstFiles, payload] })],
  [ActionTypes.SELECT_FILE, null, { selectedFile: null }],
  [ActionTypes.SET_FOLDER_TREE, { Folders: [{ id: 'x' }] }, (payload) => ({ folderTree: payload })],
  [ActionTypes.SELECT_FOLDER, { id: 'f2' }, (payload) => ({ selectedFolder: payload })],
  [ActionTypes.SET_MESSAGES, [{ id: 'm9' }], (payload) => ({ messages: payload })],
  [ActionTypes.SELECT_MESSAGE, { id: 'm9' }, (payload) => ({ selectedMessage: payload })],
  [ActionTypes.SET_LOADING, true, { isLoading: true }],
  [ActionTypes.SET_ERROR, 'broken', { error: 'broken' }],
  [
    ActionTypes.UPDATE_EXPORT_SETTINGS,
    { format: 'pdf' },
    (payload, before) => ({ exportSettings: { ...before.exportSettings, format: 'pdf' } }),
  ],
  [ActionTypes.REMOVE_PST_FILE, 'b', (payload, before) => ({ pstFiles: [before.pstFiles[0]] })],
];

describe('appReducer', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    localStorage.clear();
  });

  it.each(cases)('%s changes only its own fields and leaves the previous state untouched', (type, payload, expected) => {
    const before = filledState();
    const snapshot = structuredClone(before);
    const changes = typeof expected === 'function' ? expected(payload, before) : expected;
    const after = appReducer(before, { type, payload });

    expect(after).not.toBe(before);
    expect(before).toEqual(snapshot);
    for (const field of FIELDS) {
      if (field in changes) expect(after[field]).toEqual(changes[field]);
      else expect(after[field]).toBe(before[field]);
    }
  });

  it('returns the same state for an unknown action', () => {
    const before = filledState();
    expect(appReducer(before, { type: 'NOT_AN_ACTION', payload: 1 })).toBe(before);
  });

  it('resets to the initial state with an empty output path', () => {
    const before = appReducer(filledState(), {
      type: ActionTypes.UPDATE_EXPORT_SETTINGS,
      payload: { outputPath: '/home/u/Desktop/ics-export' },
    });
    const after = appReducer(before, { type: ActionTypes.RESET_STATE });
    expect(after).toEqual(initialState);
    expect(after.exportSettings.outputPath).toBe('');
  });

  describe('ADD_PST_FILE', () => {
    const add = (state, entry) => appReducer(state, { type: ActionTypes.ADD_PST_FILE, payload: entry });

    it('replaces the entry of the same path at its position with the later record', () => {
      const first = file('1', '/x/a.ics');
      const other = file('2', '/x/b.ics');
      const again = file('3', '/x/a.ics', { status: 'validating' });
      const state = add(add(add(initialState, first), other), again);
      expect(state.pstFiles).toEqual([again, other]);
    });

    it('keeps paths that differ only in letter case apart', () => {
      const state = add(add(initialState, file('1', '/x/A.ics')), file('2', '/x/a.ics'));
      expect(state.pstFiles.map((entry) => entry.id)).toEqual(['1', '2']);
    });

    it('lets a second entry without a path take the place of the first', () => {
      const state = add(add(initialState, file('1', 'Path not accessible')), file('2', 'Path not accessible'));
      expect(state.pstFiles.map((entry) => entry.id)).toEqual(['2']);
    });
  });

  describe('REMOVE_PST_FILE', () => {
    const remove = (state, id) => appReducer(state, { type: ActionTypes.REMOVE_PST_FILE, payload: id });

    it('clears the selection when the chosen file goes', () => {
      const before = filledState();
      const after = remove(before, 'a');
      expect(after.pstFiles).toEqual([before.pstFiles[1]]);
      expect(after).toMatchObject({ selectedFile: null, folderTree: null, selectedFolder: null, selectedMessage: null });
      expect(after.messages).toEqual([]);
      for (const field of ['currentScreen', 'exportSettings', 'isLoading', 'error']) expect(after[field]).toBe(before[field]);
    });

    it('keeps the selection when another file goes', () => {
      const before = filledState();
      const after = remove(before, 'b');
      for (const field of ['selectedFile', 'folderTree', 'selectedFolder', 'messages', 'selectedMessage'])
        expect(after[field]).toBe(before[field]);
    });

    it('changes nothing in the list for an id that no entry has', () => {
      const before = filledState();
      const after = remove(before, 'nobody');
      expect(after.pstFiles).toEqual(before.pstFiles);
      expect(after.selectedFile).toBe(before.selectedFile);
    });

    it('writes nothing to storage', () => {
      const store = { removeItem: vi.fn(), setItem: vi.fn(), clear: vi.fn() };
      vi.stubGlobal('localStorage', store);
      remove(filledState(), 'a');
      expect(store.removeItem).not.toHaveBeenCalled();
      expect(store.setItem).not.toHaveBeenCalled();
    });
  });

  describe('UPDATE_EXPORT_SETTINGS', () => {
    it('replaces a nested options record whole', () => {
      const after = appReducer(initialState, {
        type: ActionTypes.UPDATE_EXPORT_SETTINGS,
        payload: { options: { includeAttachments: false } },
      });
      expect(after.exportSettings.options).toEqual({ includeAttachments: false });
      expect(after.exportSettings.filters).toBe(initialState.exportSettings.filters);
      expect(after.exportSettings.format).toBe('pst');
    });
  });
});
