/**
 * The framework's own page script (link interception, alert, drag region), taken from the shell's source, so that
 * the interface's links are tested against the code that handles them in the program rather than a stand-in.
 */
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const SOURCE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../framework/page_scripts.cpp');
// In the program the script runs only on the application's own origin; the tests serve the page from loopback.
const ORIGIN_GUARD = "location.protocol !== 'calyvex:' || location.host !== 'localhost' || ";

export function frameworkPageScript() {
  const source = readFileSync(SOURCE, 'utf8');
  const script = source.match(/R"JS\(([\s\S]*?)\)JS"/)?.[1];
  if (!script || !script.includes(ORIGIN_GUARD)) throw new Error(`no page script with its origin guard in ${SOURCE}`);
  return script.replace(ORIGIN_GUARD, '');
}

/** Adds the page script to the page (after the mock bridge, before the interface's own scripts). */
export function installFrameworkPageScript(page) {
  return page.addInitScript({ content: frameworkPageScript() });
}
