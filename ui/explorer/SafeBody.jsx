import { useMemo } from 'react';

import { bodyDocument } from './safeBody.js';

/**
 * The item's HTML body in a frame of its own: sandboxed without scripts, without our origin, without forms, popups
 * or top navigation, so nothing in it can reach the page, the bridge or local storage.
 */
export default function SafeBody({ html, isDark }) {
  const document = useMemo(() => bodyDocument(html, isDark), [html, isDark]);
  return (
    <iframe
      title="Message body"
      data-testid="message-body-frame"
      sandbox=""
      referrerPolicy="no-referrer"
      srcDoc={document}
      className="h-full min-h-[320px] w-full flex-1 rounded border-0 bg-transparent"
    />
  );
}
