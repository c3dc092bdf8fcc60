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

const HTML_NAMESPACE = 'http://www.w3.org/1999/xhtml';
// Elements larger than a slice whose children are cleaned apart from them: plain containers that the cleaner keeps
// for their own sake, whatever they hold, and whose text is written escaped. A form is not among them: what it holds
// can make the cleaner drop it whole.
const DIVISIBLE_TAGS = new Set([
  'DIV', 'SPAN', 'P', 'SECTION', 'ARTICLE', 'MAIN', 'HEADER', 'FOOTER', 'ASIDE', 'NAV', 'BLOCKQUOTE', 'CENTER', 'FONT',
  'TABLE', 'THEAD', 'TBODY', 'TFOOT', 'TR', 'TD', 'TH', 'UL', 'OL', 'LI', 'DL', 'DT', 'DD', 'B', 'I', 'U', 'EM',
  'STRONG', 'SMALL',
]);

const markupLength = (node) => (node.outerHTML ?? node.textContent ?? '').length;

const divisible = (node) =>
  node.nodeType === 1 &&
  node.namespaceURI === HTML_NAMESPACE &&
  DIVISIBLE_TAGS.has(node.tagName) &&
  node.firstElementChild !== null &&
  markupLength(node) > SLICE_CHARS;

function randomToken() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return `slice${Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('')}`;
}

/**
 * What the cleaner makes of an element around its children, as [before, after]: the element cleaned with a lone
 * text in place of its children, cut at that text. Null when the text does not come out exactly once.
 */
function cleanedAround(document, element) {
  const token = randomToken();
  const shell = element.cloneNode(false);
  shell.appendChild(document.createTextNode(token));
  const body = document.createElement('body');
  body.appendChild(shell);
  const cleaned = bodyPurifier().sanitize(body, PURIFY_CONFIG);
  const at = cleaned.indexOf(token);
  if (at < 0 || cleaned.indexOf(token, at + 1) >= 0) return null;
  return [cleaned.slice(0, at), cleaned.slice(at + token.length)];
}

/**
 * The nodes (children of one parent) cleaned a slice at a time, each slice after the page's other work and after
 * `stillWanted`; an element larger than a slice is cleaned around its children, which are sliced in turn. Null when
 * it stopped.
 */
async function cleanInSlices(document, nodes, stillWanted) {
  let cleaned = '';
  let slice = null;
  let size = 0;
  const cleanSlice = async () => {
    if (slice === null) return true;
    await nextTask();
    if (!stillWanted()) return false;
    cleaned += bodyPurifier().sanitize(slice, PURIFY_CONFIG);
    slice = null;
    size = 0;
    return true;
  };
  for (const node of nodes) {
    if (divisible(node)) {
      if (!(await cleanSlice())) return null;
      const around = cleanedAround(document, node);
      if (around !== null) {
        const inner = await cleanInSlices(document, [...node.childNodes], stillWanted);
        if (inner === null) return null;
        cleaned += around[0] + inner + around[1];
        continue;
      }
    }
    // A body element of its own: the cleaner then works on its children as it works on a parsed body's.
    slice ??= document.createElement('body');
    size += markupLength(node);
    slice.appendChild(node);
    if (size >= SLICE_CHARS && !(await cleanSlice())) return null;
  }
  return (await cleanSlice()) ? cleaned : null;
}

/**
 * sanitizeBody for a body of any size without holding the page: the body is parsed once as the cleaner parses it (a
 * document whose body holds the markup), and its nodes are cleaned a slice at a time, the page's other work running
 * between slices; an element larger than a slice is divided among slices by its children. The cleaner treats each
 * node within its parent alone, so the slices give the same result as one call over the whole body. `stillWanted` is
 * asked before each slice; a body no longer shown stops.
 * @returns {Promise<string|null>} the cleaned markup, or null when it stopped
 */
export async function sanitizeBodyInSlices(html, stillWanted = () => true) {
  const text = typeof html === 'string' ? html : '';
  if (text.length < SLICED_FROM_CHARS) return sanitizeBody(text);
  const parsed = new DOMParser().parseFromString(text, 'text/html');
  // The parser drops blanks before the first tag; the cleaner puts them back, and so does this.
  const leading = text.match(/^[\r\n\t ]+/)?.[0] ?? '';
  const cleaned = await cleanInSlices(parsed, [...parsed.body.childNodes], stillWanted);
  return cleaned === null ? null : leading + cleaned;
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
