import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { callsOf, readyFile, servedConversionScreen, waitForCalls, waitForOutputFolder } from './convert-page.js';

describe('the conversion screen settings', () => {
  const screen = servedConversionScreen();

  it('sends the store defaults as the exact options of a run', async () => {
    const { page, bridge, close } = await screen.open({
      files: [readyFile('team.ics')],
      handlers: { pst_convert: { value: { Success: true, TotalConverted: 3 } } },
    });
    await waitForOutputFolder(page);
    await page.getByRole('button', { name: 'Export File' }).click();
    const [args] = await waitForCalls(page, 'pst_convert', 1);
    assert.deepEqual(args, {
      pstFilePath: '/data/team.ics',
      format: 'PST',
      outputDirectory: '/home/user/Desktop/ics-export',
      messageId: 'all',
      options: {
        includeAttachments: true,
        removeDuplicateMessages: false,
        migrateWithoutAttachments: false,
        splitResultantPst: false,
        maxPstSize: '',
        splitByFolder: false,
        saveAttachmentsSeparately: false,
        createSinglePdfPerFolder: false,
        dateFilterEnabled: false,
        startDate: null,
        endDate: null,
        folderFilterEnabled: false,
        folderName: '',
        resume: false,
      },
    });
    await page.getByTestId('results-panel').waitFor();
    assert.equal(await page.getByTestId('result-outcome').textContent(), '3');
    assert.equal((await callsOf(bridge, 'pst_merge')).length, 0);
    await close();
  });
});
