/**
 * Opens an address outside the application. The new-window request gives the page no window back either way (the
 * host refuses it, or "noopener" hides it), so a temporary link follows, which the framework's link interception
 * hands to the system's default handler. Nothing on this path reports an error.
 * @param {string} url
 */
export function openInBrowser(url) {
  try {
    window.open(url, '_blank', 'noopener,noreferrer');
  } catch {
    // The link below still carries the address.
  }
  try {
    const link = document.createElement('a');
    link.href = url;
    link.target = '_blank';
    link.rel = 'noopener noreferrer';
    document.body.appendChild(link);
    link.click();
    link.remove();
  } catch {
    // Nothing to tell the user: the menu has already closed.
  }
}
