import { ESLint } from 'eslint';
import { beforeAll, describe, expect, it } from 'vitest';

let eslint;

// A one-line module planted in a folder, linted with the interface's own configuration: only the floor rule is
// looked at, so a planted import that is merely unused passes.
async function floorOffences(plantedFile, importLine) {
  const [result] = await eslint.lintText(`${importLine}\n`, { filePath: plantedFile });
  return result.messages.filter((message) => message.ruleId === 'import/no-restricted-paths').map((m) => m.message);
}

describe('the import floors', () => {
  // The first lint loads ESLint and its plugins, which takes seconds on a busy machine; the cases then take little.
  beforeAll(async () => {
    eslint = new ESLint({ cwd: import.meta.dirname });
    await eslint.lintText('\n', { filePath: 'frame/warm-up.js' });
  }, 60_000);

  // planted file, its import, the text of the offence or null when the import is allowed
  const cases = [
    ['frame/Planted.jsx', "import ImportScreen from '../import/ImportScreen.jsx';", 'ui/frame/ imports only'],
    ['frame/Planted.jsx', "import App from '../app/App.jsx';", 'ui/frame/ imports only'],
    ['backend/planted.js', "import { readStored } from '../frame/storage.js';", 'ui/backend/ imports only'],
    ['convert/planted.js', "import { countLine } from '../explorer/messageFilter.js';", 'ui/convert/ imports only'],
    ['explorer/planted.js', "import { screenFor } from '../app/screenFor.js';", 'ui/explorer/ imports only'],
    ['settings/planted.js', "import { pathExists } from '../backend/fileSystem.js';", 'ui/settings/ imports only'],
    ['import/planted.js', "import { invoke } from '../backend/bridge.js';", 'not the bridge itself'],
    ['frame/planted.js', "import { invoke } from '../backend/bridge.js';", 'not the bridge itself'],
    ['app/planted.js', "import { invoke } from '../backend/bridge.js';", 'not the bridge itself'],
    ['app/planted.js', "import ImportScreen from '../import/ImportScreen.jsx';", null],
    ['convert/planted.js', "import { formatBytes } from '../frame/formatBytes.js';", null],
    ['frame/planted.js', "import { openUrl } from '../backend/shellCommands.js';", null],
    ['backend/planted.js', "import { invoke } from './bridge.js';", null],
  ];

  it.each(cases)('%s: %s', async (plantedFile, importLine, offence) => {
    const offences = await floorOffences(plantedFile, importLine);
    if (offence === null) expect(offences).toEqual([]);
    else expect(offences).toEqual([expect.stringContaining(offence)]);
  });
});
