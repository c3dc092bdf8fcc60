import { describe, expect, it } from 'vitest';

import { hostileBodies } from '../tests/browser/hostile-bodies.js';
import { SLICED_FROM_CHARS, sanitizeBody, sanitizeBodyInSlices } from './safeBody.js';

// Every hostile body many times over, with ordinary formatting between, so the body is cut into many slices.
function largeBody(leading = '') {
  const hostile = hostileBodies('http://127.0.0.1:9').map(([, body]) => body);
  let body = leading;
  for (let n = 0; body.length < 1.5 * SLICED_FROM_CHARS; n += 1) {
    body += `<h2>Part ${n}</h2><p>Text with <b>bold</b> &amp; <a href="https://example.org/${n}">a link</a></p>`;
    body += hostile[n % hostile.length];
    body += `plain text between ${n}<table><tr><td>cell ${n}</td></tr></table>`;
  }
  return body;
}

describe('sanitizeBodyInSlices', () => {
  it.each([
    ['hostile bodies among ordinary formatting', largeBody()],
    ['a document with head, leading blanks and a stray closing tag', largeBody('  \n<html><head><title>t</title><style>p{}</style></head><body></div>')],
  ])('cleans %s exactly as one call over the whole body', { timeout: 60000 }, async (_, body) => {
    expect(body.length).toBeGreaterThan(SLICED_FROM_CHARS);
    const whole = sanitizeBody(body);
    expect(whole).not.toMatch(/<script|onerror|javascript:|<iframe|<form/i);
    expect(await sanitizeBodyInSlices(body)).toBe(whole);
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
