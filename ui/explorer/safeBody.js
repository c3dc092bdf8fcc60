/**
 * An item's HTML body comes from the opened file and is not trusted. It is cut down to passive formatting here and
 * then shown in a sandboxed frame (see SafeBody.jsx) whose own policy refuses every load but inline pictures, so a
 * fault in one layer is still held by the other.
 */
import DOMPurify from 'dompurify';

// Elements that can act, load, submit or reach outside the box; removed with what they hold.
const FORBIDDEN_TAGS = [
  'script', 'style', 'link', 'meta', 'base', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'form',
  'input', 'button', 'select', 'option', 'textarea', 'svg', 'math', 'video', 'audio', 'source', 'track', 'picture',
  'template', 'portal', 'noscript',
];
// Attributes that load, submit or move: pictures are taken only from inline data, every other address is dropped.
const FORBIDDEN_ATTRIBUTES = ['srcset', 'background', 'poster', 'action', 'formaction', 'ping', 'target', 'xlink:href'];
const INLINE_PICTURE = /^data:image\/(png|jpe?g|gif|bmp|webp);base64,/i;
const FOLLOWED_LINK = /^(https?:|mailto:)/i;
// Inline styles keep their formatting, but not a way to fetch: an address, an escape that could spell one.
const FETCHING_STYLE = /url\s*\(|image-set|image\s*\(|\\|@import|expression/i;

/** The policy of the frame's document: nothing is fetched, nothing submitted, no address changes the base. */
export const BODY_POLICY =
  "default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src 'none'; form-action 'none'; base-uri 'none'; frame-src 'none'; object-src 'none'";

// Typographic defaults inside the frame; position is pinned so that nothing in the body lays itself over the box.
const BODY_STYLE =
  'html,body{margin:0;padding:0;background:transparent}body{font:14px/1.5 system-ui,sans-serif;color:#1f2937;' +
  'overflow-wrap:anywhere;padding:4px}img{max-width:100%;height:auto}table{border-collapse:collapse;max-width:100%}' +
  'a{color:#2563eb}*{position:static!important}';
const DARK_STYLE = 'body{color:#e5e7eb}a{color:#93c5fd}';

let purifier = null;

function bodyPurifier() {
  if (purifier) return purifier;
  purifier = DOMPurify(window);
  purifier.addHook('afterSanitizeAttributes', (node) => {
    if (node.hasAttribute?.('style') && FETCHING_STYLE.test(node.getAttribute('style'))) node.removeAttribute('style');
    if (node.tagName === 'IMG') {
      const src = node.getAttribute('src') || '';
      if (!INLINE_PICTURE.test(src)) node.removeAttribute('src');
    }
    if (node.tagName === 'A') {
      const href = node.getAttribute('href') || '';
      if (!FOLLOWED_LINK.test(href)) node.removeAttribute('href');
      // A link opens nothing inside the box: the frame may not open windows, and the host refuses new ones.
      if (node.hasAttribute('href')) {
        node.setAttribute('target', '_blank');
        node.setAttribute('rel', 'noopener noreferrer');
      }
    }
  });
  return purifier;
}

const PURIFY_CONFIG = {
  FORBID_TAGS: FORBIDDEN_TAGS,
  FORBID_ATTR: FORBIDDEN_ATTRIBUTES,
  ALLOW_DATA_ATTR: false,
  ALLOW_UNKNOWN_PROTOCOLS: false,
  WHOLE_DOCUMENT: false,
};

/** The body cut down to passive formatting: no script, no handler, no frame, no form, no load from outside. */
export function sanitizeBody(html) {
  return bodyPurifier().sanitize(typeof html === 'string' ? html : '', PURIFY_CONFIG);
}

// Bodies below this are cleaned at once; larger ones in slices of about this much markup.
export const SLICED_FROM_CHARS = 64 * 1024;
const SLICE_CHARS = 32 * 1024;
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * sanitizeBody for a body of any size without holding the page: the body is parsed once as the cleaner parses it (a
 * document whose body holds the markup), and its top-level nodes are cleaned a slice at a time, the page's other
 * work running between slices. The cleaner treats each node within its parent alone, so the slices give the same
 * result as one call over the whole body. `stillWanted` is asked before each slice; a body no longer shown stops.
 * @returns {Promise<string|null>} the cleaned markup, or null when it stopped
 */
export async function sanitizeBodyInSlices(html, stillWanted = () => true) {
  const text = typeof html === 'string' ? html : '';
  if (text.length < SLICED_FROM_CHARS) return sanitizeBody(text);
  const parsed = new DOMParser().parseFromString(text, 'text/html');
  const nodes = [...parsed.body.childNodes];
  // The parser drops blanks before the first tag; the cleaner puts them back, and so does this.
  let cleaned = text.match(/^[\r\n\t ]+/)?.[0] ?? '';
  for (let at = 0; at < nodes.length; ) {
    await nextTask();
    if (!stillWanted()) return null;
    // A body element of its own: the cleaner then works on its children as it works on a parsed body's.
    const slice = parsed.createElement('body');
    for (let size = 0; at < nodes.length && size < SLICE_CHARS; at += 1) {
      size += (nodes[at].outerHTML ?? nodes[at].textContent ?? '').length;
      slice.appendChild(nodes[at]);
    }
    cleaned += bodyPurifier().sanitize(slice, PURIFY_CONFIG);
  }
  return cleaned;
}

/** The whole document of the frame around markup already cleaned: its policy first, then the defaults. */
export function frameDocument(cleaned, isDark = false) {
  const style = isDark ? BODY_STYLE + DARK_STYLE : BODY_STYLE;
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${BODY_POLICY}">` +
    `<style>${style}</style></head><body>${cleaned}</body></html>`
  );
}

/** The whole document of the frame: its policy first, then the defaults, then the cleaned body. */
export function bodyDocument(html, isDark = false) {
  return frameDocument(sanitizeBody(html), isDark);
}
