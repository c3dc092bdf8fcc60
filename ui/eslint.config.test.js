import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { ESLint } from 'eslint';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

let eslint;

// The first lint loads ESLint, its plugins and the hooks rules' compiler, which takes seconds on a busy machine; the
// cases then take little.
async function loadEslint() {
  eslint = new ESLint({ cwd: import.meta.dirname });
  await eslint.lintText("import { useState } from 'react';\nexport const useOne = () => useState(1)[0];\n", {
    filePath: 'frame/warm-up.js',
  });
}

// A one-line module planted in a folder, linted with the interface's own configuration: only the floor rule is
// looked at, so a planted import that is merely unused passes.
async function floorOffences(plantedFile, importLine) {
  const [result] = await eslint.lintText(`${importLine}\n`, { filePath: plantedFile });
  return result.messages.filter((message) => message.ruleId === 'import/no-restricted-paths').map((m) => m.message);
}

describe('the import floors', () => {
  beforeAll(loadEslint, 60_000);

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

describe('the hooks rules', () => {
  beforeAll(loadEslint, 60_000);

  // A planted hook or component, and the rule that must refuse it; the last one breaks none.
  const cases = [
    [
      'a ref written while rendering',
      "import { useRef } from 'react';\nexport function useLatest(value) {\n  const latest = useRef(value);\n  latest.current = value;\n  return latest;\n}",
      'react-hooks/refs',
    ],
    [
      'state set at once in an effect',
      "import { useEffect, useState } from 'react';\nexport function useCopy(value) {\n  const [copy, setCopy] = useState(value);\n  useEffect(() => setCopy(value), [value]);\n  return copy;\n}",
      'react-hooks/set-state-in-effect',
    ],
    [
      'a value from outside changed while rendering',
      "export default function Shown({ item }) {\n  window.shownItem = item;\n  return <p>{item.name}</p>;\n}",
      'react-hooks/immutability',
    ],
    [
      'a ref written in an effect',
      "import { useLayoutEffect, useRef } from 'react';\nexport function useLatest(value) {\n  const latest = useRef(value);\n  useLayoutEffect(() => {\n    latest.current = value;\n  });\n  return latest;\n}",
      null,
    ],
  ];

  it.each(cases)('%s', async (_, source, rule) => {
    const [result] = await eslint.lintText(`${source}\n`, { filePath: 'frame/planted.jsx' });
    const rules = result.messages.map((message) => message.ruleId);
    expect(rules).toEqual(rule === null ? [] : [rule]);
  });
});

describe('the import cycles', () => {
  let folder;
  beforeAll(async () => {
    await loadEslint();
    // Cycles are found between files on disk, so the planted modules are written into a folder of the interface.
    folder = mkdtempSync(join(import.meta.dirname, 'frame', 'planted-'));
    writeFileSync(join(folder, 'first.js'), "import { second } from './second.js';\nexport const first = () => second;\n");
    writeFileSync(join(folder, 'second.js'), "import { first } from './first.js';\nexport const second = () => first;\n");
    writeFileSync(join(folder, 'third.js'), "import { second } from './second.js';\nexport const third = () => second;\n");
  }, 60_000);
  afterAll(() => rmSync(folder, { recursive: true, force: true }));

  it('refuses two modules that import each other, and not one that only imports them', async () => {
    const results = await eslint.lintFiles([join(folder, '*.js')]);
    const cycles = Object.fromEntries(
      results.map((result) => [
        result.filePath.slice(folder.length + 1),
        result.messages.filter((message) => message.ruleId === 'import/no-cycle').length,
      ]),
    );
    expect(cycles).toEqual({ 'first.js': 1, 'second.js': 1, 'third.js': 0 });
  });
});
