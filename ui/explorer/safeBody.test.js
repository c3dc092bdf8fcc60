import { describe, expect, it } from 'vitest';

import { hostileBodies } from '../tests/browser/hostile-bodies.js';
import { SLICED_FROM_CHARS, sanitizeBody, sanitizeBodyInSlices } from './safeBody.js';

// Every hostile body many times over, with ordinary formatting between, so the body is cut into many slices.
function largeBody(leading = '', chars = 1.5 * SLICED_FROM_CHARS) {
  const hostile = hostileBodies('http://127.0.0.1:9').map(([, body]) => body);
  let body = leading;
  for (let n = 0; body.length < chars; n += 1) {
    body += `<h2>Part ${n}</h2><p>Text with <b>bold</b> &amp; <a href="https://example.org/${n}">a link</a></p>`;
    body += hostile[n % hostile.length];
    body += `plain text between ${n}<table><tr><td>cell ${n}</td></tr></table>`;
  }
  return body;
}

// More than a slice, less than a sliced body.
const half = () => largeBody('', 0.6 * SLICED_FROM_CHARS);

describe('sanitizeBodyInSlices', () => {
  it.each([
    ['hostile bodies among ordinary formatting', largeBody()],
    ['a document with head, leading blanks and a stray closing tag', largeBody('  \n<html><head><title>t</title><style>p{}</style></head><body></div>')],
    ['one element holding everything', `<div class="all" onclick="x()" style="color:red">${largeBody()}</div>`],
    ['elements nested in one another', `<center><table border="1"><tr><td>${half()}</td><td>${half()}</td></tr></table></center>`],
    ['a large form and a large picture', `<form action="https://example.org/">${half()}</form><svg>${half()}</svg>`],
  ])('cleans %s exactly as one call over the whole body', { timeout: 60000 }, async (_, body) => {
    expect(body.length).toBeGreaterThan(SLICED_FROM_CHARS);
    const whole = sanitizeBody(body);
    expect(whole).not.toMatch(/<script|onerror|javascript:|<iframe|<form/i);
    expect(await sanitizeBodyInSlices(body)).toBe(whole);
  });

  it('cuts a body that is one large element into slices', { timeout: 60000 }, async () => {
    let asked = 0;
    await sanitizeBodyInSlices(`<div>${largeBody()}</div>`, () => (asked += 1) > 0);
    expect(asked).toBeGreaterThanOrEqual(2);
  });

  it('gives the page back between slices and stops when the body is no longer wanted', { timeout: 60000 }, async () => {
    let asked = 0;
    let otherWork = 0;
    const ticker = setInterval(() => (otherWork += 1), 0);
    const answer = await sanitizeBodyInSlices(largeBody(), () => (asked += 1) < 3);
    clearInterval(ticker);
    expect(answer).toBeNull();
    expect(asked).toBe(3);
    expect(otherWork).toBeGreaterThan(0);
  });
});
