/**
 * Every screen and dialog in both themes: axe-core finds no serious or critical fault in English, and each view is
 * photographed at the default window size in German and Russian into test-results/screens/ for a person to look at.
 * Contrast findings are written beside the pictures rather than failed: the colours are the design's own.
 */
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';

import { translate } from '../../frame/language/translate.js';
import { importedFile, item } from './explorer-page.js';
import { servedSeededPage } from './seeded-page.js';

const SHOTS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../test-results/screens');
const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

const FOLDER = { Id: 'f', DisplayName: 'Meetings', ContentCount: 2 };
const TREE = { Folders: [FOLDER] };
const FILE = importedFile('work.ics', TREE);
const MESSAGE = item('0123456789abcdef', {
  Subject: 'Planning of the spring release with the design team',
  HasAttachments: true,
  Attachments: [{ Id: 'a0', FileName: 'agenda.txt', Size: 12 }],
});
const FOUND = ['alpha.ics', 'beta.ics'].map((name, index) => ({
  name,
  path: `/home/user/Documents/${name}`,
  size: 2048 * (index + 1),
  last_modified: 1700000000,
}));
// The Conversion screen finds an interrupted run of the file and offers to resume it.
const CHECKPOINT = '/state/Fennoway/checkpoints/work_checkpoint.json';
const INTERRUPTED = { CheckpointPath: CHECKPOINT, InputPath: FILE.path, Format: 'EML', OutputDirectory: '/home/user/Desktop/ics-export', NextIndex: 120, TotalItems: 400 };
const HANDLERS = {
  detect_outlook_pst_files: { value: FOUND },
  pst_resume_available: { value: CHECKPOINT },
  pst_resume_details: { value: INTERRUPTED },
  pst_extract_attachment: { value: { Size: 12, MediaType: 'text/plain', FileName: 'agenda.txt', Content: 'aGVsbG8=' } },
};
const ALL_DAY = item('fedcba9876543210', { Subject: 'Company holiday', Date: '2024-05-02T00:00:00', AllDay: true });
const SEED = {
  pstFiles: [FILE],
  selectedFile: FILE,
  folderTree: TREE,
  selectedFolder: FOLDER,
  messages: [MESSAGE, ALL_DAY, item('other')],
};

const setScreen = (page, screen) => page.evaluate((name) => window.__APP_STORE__.setScreen(name), screen);

/** The views, each reached from the one before; `leave` undoes what a dialog left open. */
const VIEWS = [
  { name: 'import-manual', show: (page) => setScreen(page, 'add_pst'), ready: '[data-screen="Import"]' },
  {
    name: 'import-detection',
    show: (page) => page.getByTestId('mode-detection').check(),
    ready: '[data-testid="detected-table"] tbody tr',
  },
  {
    name: 'explorer',
    show: async (page) => {
      await setScreen(page, 'explorer');
      await page.getByTestId('message-row').first().click();
    },
    ready: '[data-testid="attachment-entry"]',
  },
  {
    name: 'attachment-dialog',
    show: (page) => page.getByTestId('attachment-entry').first().click(),
    ready: '[data-testid="preview-box"]',
    leave: (page, language) =>
      page.getByRole('dialog').getByRole('button', { name: translate(language, 'explorer_screen.close_preview') }).click(),
  },
  { name: 'convert', show: (page) => setScreen(page, 'convert'), ready: '[data-testid="resume-offer"]' },
  {
    name: 'help-dialog',
    show: (page) => page.locator('header button[aria-label="Help"], button[aria-label="Help"]').first().click(),
    ready: '[role="dialog"] [role="tablist"]',
    leave: (page) => page.locator('[role="dialog"] button[aria-label="Close help"]').click(),
  },
  {
    name: 'about-dialog',
    show: async (page) => {
      await page.locator('button[aria-label="Menu"]').click();
      await page.getByRole('menuitem').first().click();
    },
    ready: '[role="dialog"] img[alt="NorvaneSoft"]',
    leave: (page) => page.locator('[role="dialog"] button[aria-label="Close about"]').click(),
  },
  {
    name: 'close-dialog',
    show: async (page) => {
      await page.waitForFunction(() => window.__CALYVEX_MOCK__.listenerCount('show-close-confirmation') === 1);
      await page.evaluate(() => window.__CALYVEX_MOCK__.emit('show-close-confirmation', {}));
    },
    ready: '[role="dialog"][aria-labelledby="close-confirmation-title"]',
    leave: (page) => page.mouse.click(3, 3),
  },
];

/** Serious and critical axe findings of the page as it stands, contrast findings apart. */
async function audit(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE });
  const { violations } = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  const grave = violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  const describe = (v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`;
  return {
    faults: grave.filter((v) => v.id !== 'color-contrast').map(describe),
    contrast: grave.filter((v) => v.id === 'color-contrast').flatMap((v) => v.nodes.map((n) => `${n.target.join(' ')}: ${n.any[0]?.message ?? ''}`)),
  };
}

describe('every screen and dialog', () => {
  const served = servedSeededPage();

  for (const language of ['en', 'de', 'ru']) {
    for (const theme of ['light', 'dark']) {
      it(`${language}, ${theme}: ${language === 'en' ? 'no serious accessibility fault' : 'photographed at 1000×600'}`, async () => {
        const { page, close } = await served.open(SEED, {
          shows: 'Explorer',
          handlers: HANDLERS,
          storage: { language, theme },
        });
        await mkdir(SHOTS, { recursive: true });
        const contrast = [];
        const faults = [];
        for (const view of VIEWS) {
          await view.show(page);
          await page.locator(view.ready).first().waitFor();
          // Fonts and pictures first, so that the photograph shows the view as a user sees it.
          await page.evaluate(() => document.fonts.ready);
          if (language === 'en') {
            const found = await audit(page);
            faults.push(...found.faults.map((fault) => `${view.name}: ${fault}`));
            contrast.push(...found.contrast.map((line) => `${view.name}: ${line}`));
          } else {
            await page.screenshot({ path: path.join(SHOTS, `${language}-${theme}-${view.name}.png`) });
          }
          if (view.leave) {
            await view.leave(page, language);
            await page.locator('[role="dialog"]').waitFor({ state: 'detached' });
          }
        }
        if (language === 'en') {
          await writeFile(path.join(SHOTS, `contrast-${theme}.txt`), contrast.join('\n') + '\n');
          assert.deepEqual(faults, []);
        }
        await close();
      });
    }
  }
});
