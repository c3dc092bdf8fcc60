/**
 * The button style of the title bar, from the web view's user agent: "darwin" when it names a Mac, "win32" when it
 * names Windows, and "windows" for everything else (the Windows look with rounder corners).
 * @param {string} userAgent
 */
export function titleBarPlatform(userAgent) {
  const agent = String(userAgent ?? '').toLowerCase();
  if (agent.includes('mac')) return 'darwin';
  if (agent.includes('win')) return 'win32';
  return 'windows';
}
