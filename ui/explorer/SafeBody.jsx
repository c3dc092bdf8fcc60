import { useEffect, useMemo, useState } from 'react';

import { useLanguage } from '../frame/language/useLanguage.js';
import { frameDocument, sanitizeBodyInSlices } from './safeBody.js';

/**
 * The item's HTML body in a frame of its own: sandboxed without scripts, without our origin, without forms, popups
 * or top navigation, so nothing in it can reach the page, the bridge or local storage. A large body is cleaned in
 * slices between the page's other work; the frame stays empty until its body is clean.
 */
export default function SafeBody({ html, isDark }) {
  const { t } = useLanguage();
  const [cleaned, setCleaned] = useState({ html: null, markup: '' });
  useEffect(() => {
    let wanted = true;
    sanitizeBodyInSlices(html, () => wanted).then((markup) => {
      if (wanted && markup !== null) setCleaned({ html, markup });
    });
    return () => {
      wanted = false;
    };
  }, [html]);
  const ready = cleaned.html === html;
  const document = useMemo(() => frameDocument(ready ? cleaned.markup : '', isDark), [ready, cleaned, isDark]);
  return (
    <iframe
      // A frame whose srcdoc changes while its first document is still loading can keep showing that first one: the
      // clean body comes in a frame of its own rather than into the frame that held the empty one.
      key={ready ? 'clean' : 'cleaning'}
      title={t('explorer_screen.message_body')}
      data-testid="message-body-frame"
      data-clean={ready ? 'true' : 'false'}
      sandbox=""
      referrerPolicy="no-referrer"
      srcDoc={document}
      className="h-full min-h-[320px] w-full flex-1 rounded border-0 bg-transparent"
    />
  );
}
