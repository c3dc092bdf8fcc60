import { describe, expect, it } from 'vitest';

import { translate } from '../frame/language/translate.js';
import { bytesAsText, downloadName, downloadType, previewKind } from './attachmentFiles.js';
import { findFolderById, folderCountText, hasChildren, isCalendarFile } from './folderTree.js';
import { formatMessageDate } from './formatMessageDate.js';
import { countLine, filterMessages } from './messageFilter.js';
import { draggedWidth, fitPanesToWindow, FOLDER_PANE_LIMITS, LIST_PANE_LIMITS } from './paneWidths.js';

describe('formatMessageDate', () => {
  it.each([
    [undefined, 'Unknown'],
    [null, 'Unknown'],
    ['', 'Unknown'],
    ['next Tuesday-ish', 'next Tuesday-ish'],
    ['2024-03-05T10:30:00Z', new Date('2024-03-05T10:30:00Z').toLocaleString('en-GB')],
  ])('shows %j as %j', (value, shown) => {
    expect(formatMessageDate(value, 'Unknown', 'en-GB')).toBe(shown);
  });

  it.each([
    ['2024-05-02T00:00:00', '02/05/2024'],
    // The day stays the calendar's in every time zone, even where midnight UTC is the day before.
    ['2024-01-01T00:00:00Z', '01/01/2024'],
    ['not a date', 'not a date'],
  ])('shows the all-day %j as its day alone, %j', (value, shown) => {
    expect(formatMessageDate(value, 'Unknown', 'en-GB', true)).toBe(shown);
  });

  it('writes the moment in the local time zone of the locale given', () => {
    const text = formatMessageDate('2024-12-31T23:59:00Z', '?', 'en-US');
    expect(text).toBe(new Date(Date.UTC(2024, 11, 31, 23, 59)).toLocaleString('en-US'));
  });
});

describe('the text preview', () => {
  const base64 = (bytes) => btoa(String.fromCharCode(...bytes));
  it.each([
    ['UTF-8 accents', base64([0x52, 0xc3, 0xa9, 0x75, 0x6e, 0x69, 0x6f, 0x6e]), 'Réunion'],
    ['UTF-8 beyond Latin', base64([0xd0, 0x9f, 0xd1, 0x80, 0xd0, 0xb8, 0xd0, 0xb2, 0xd0, 0xb5, 0xd1, 0x82]), 'Привет'],
    // A Latin-1 é is no UTF-8: every byte is one character.
    ['other bytes', base64([0x52, 0xe9, 0x75, 0x6e, 0x69, 0x6f, 0x6e]), 'Réunion'],
    ['UTF-8 cut in the middle of a letter', base64([0x52, 0xc3]), 'R\u00c3'],
    ['no base64', '%%%', null],
  ])('reads %s', (_, content, text) => {
    expect(bytesAsText(content)).toBe(text);
  });
});

describe('the search filter', () => {
  const items = [
    { Id: '1', Subject: 'Board MEETING', From: 'ann@example.org', To: 'team' },
    { Id: '2', Subject: 'Lunch', From: 'Bob@Example.org' },
    { Id: '3', From: 'carol', To: 'ANN' },
    { Id: '4', Subject: 42 },
  ];
  it.each([
    ['meeting', ['1']],
    ['ANN', ['1', '3']],
    ['bob@example', ['2']],
    ['a.n', []],
    ['4', []],
  ])('finds %j in %j', (query, ids) => {
    expect(filterMessages(items, query).map((item) => item.Id)).toEqual(ids);
  });

  it('keeps the whole list for an empty query', () => {
    expect(filterMessages(items, '')).toBe(items);
  });

  it.each([
    ['en', 3, 10, '3 of 10 messages (filtered)'],
    ['en', 10, 10, '10 of 10 messages'],
    ['en', 1, 1, '1 of 1 message'],
    ['en', 0, 1, '0 of 1 message (filtered)'],
    ['de', 1, 1, '1 von 1 Nachricht'],
    ['de', 2, 5, '2 von 5 Nachrichten (gefiltert)'],
    // Russian takes the singular after 21 and the genitive plural after 3 or 5.
    ['ru', 21, 21, '21 из 21 сообщения'],
    ['ru', 3, 3, '3 из 3 сообщений'],
    ['it', 1, 1, '1 di 1 messaggio'],
  ])('counts in %s %i of %i as %j', (language, shown, total, line) => {
    expect(countLine(shown, total, (key) => translate(language, key), language)).toBe(line);
  });
});

describe('pane widths', () => {
  it.each([
    [[400, 800, 1032], { folder: 200, list: 400 }],
    [[240, 450, 1000], { folder: 240, list: 450 }],
    [[240, 450, 900], { folder: 240, list: 428 }],
    [[300, 700, 700], { folder: 200, list: 250 }],
    [[250, 300, 600], { folder: 250, list: 300 }],
  ])('fits %j to %j', ([folder, list, inner], expected) => {
    expect(fitPanesToWindow(inner, folder, list)).toEqual(expected);
  });

  it.each([
    [240, 100, -300, FOLDER_PANE_LIMITS, 150],
    [240, 100, 400, FOLDER_PANE_LIMITS, 400],
    [450, 0, -10, LIST_PANE_LIMITS, 440],
    [450, 0, 900, LIST_PANE_LIMITS, 800],
    [450, 500, 0, LIST_PANE_LIMITS, 200],
  ])('drags %i from %i to %i within the limits', (start, from, to, limits, width) => {
    expect(draggedWidth(start, from, to, limits)).toBe(width);
  });
});

describe('attachments', () => {
  it.each([
    ['image/gif', 'x', 'picture'],
    ['', 'A.BMP', 'picture'],
    ['text/csv', 'x.bin', 'text'],
    [undefined, 'notes.TXT', 'text'],
    ['application/pdf', 'x', 'pdf'],
    ['application/octet-stream', 'x.Pdf', 'pdf'],
    ['application/msword', 'x.DOC', 'word'],
    ['application/msword', 'x', 'other'],
    ['text/html', 'page.html', 'other'],
  ])('previews %j named %j as %s', (type, name, kind) => {
    expect(previewKind(type, name)).toBe(kind);
  });

  it.each([
    ['application/octet-stream', 'REPORT.PDF', 'application/pdf'],
    ['application/octet-stream', 'sheet.xlsx', 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'],
    ['', 'png', 'image/png'],
    ['', undefined, 'application/octet-stream'],
    ['application/octet-stream', 'archive.zip', 'application/octet-stream'],
    ['text/plain', 'x.pdf', 'text/plain'],
    ['application/octet-stream', 'x.constructor', 'application/octet-stream'],
  ])('saves %j named %j with the type %j', (type, name, saved) => {
    expect(downloadType(type, name)).toBe(saved);
  });

  it('names a download after the passed name, then the answer, then the position', () => {
    expect(downloadName('a.txt', 'b.txt', 3)).toBe('a.txt');
    expect(downloadName(undefined, 'b.txt', 3)).toBe('b.txt');
    expect(downloadName(undefined, '', 3)).toBe('attachment_3');
  });
});

describe('the folder tree', () => {
  const tree = [
    { Id: 'a', SubFolders: [{ Id: 'a1', SubFolders: [{ Id: 'x' }] }, { Id: 'x', DisplayName: 'second' }] },
    { Id: 'x', DisplayName: 'third' },
    { Id: 'h', HasSubFolders: true },
  ];
  it('finds the first folder depth first', () => {
    expect(findFolderById(tree, 'x')).toBe(tree[0].SubFolders[0].SubFolders[0]);
    expect(findFolderById(tree, 'nope')).toBeNull();
    expect(findFolderById(undefined, 'x')).toBeNull();
  });

  it('shows a chevron for a folder that only says it has children', () => {
    expect(hasChildren(tree[2])).toBe(true);
    expect(hasChildren({ Id: 'e', SubFolders: [] })).toBe(false);
  });

  it.each([
    [-1, '?'],
    [0, '0'],
    [7, '7'],
    [undefined, ''],
  ])('writes the count %j as %j', (count, text) => {
    expect(folderCountText({ ContentCount: count })).toBe(text);
  });

  it.each([
    ['/a/b.ics', true],
    ['/a/B.ICS', true],
    ['/a/b.ics.bak', false],
    ['/a/ics', false],
  ])('takes %j as a calendar file: %s', (path, calendar) => {
    expect(isCalendarFile({ path })).toBe(calendar);
  });
});
