/**
 * What each source of the Import screen hands to the adding step: an ImportCandidate is { name, path, size,
 * lastModified } with the size in bytes (or null) and the time in milliseconds since 1970.
 */

/** The text after the last "/" or "\" of a path, or the whole path when it has neither. */
export function lastPathSegment(path) {
  const text = String(path ?? '');
  const cut = Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
  return cut === -1 ? text : text.slice(cut + 1);
}

/** A path that names no folder at all cannot be opened from here. */
export const hasPathSeparator = (path) => /[/\\]/.test(path);

/** Whether a dropped path names a calendar file, whatever the letter case of its ending. */
export const isCalendarPath = (path) => typeof path === 'string' && path.toLowerCase().endsWith('.ics');

/** A candidate for a path chosen in the file dialog or dropped on the window. */
export function candidateFromPath(path, size, now = Date.now()) {
  return { name: lastPathSegment(path), path, size: typeof size === 'number' ? size : null, lastModified: now };
}

/** A candidate for a record of the folder scan or the detection (a FileEntry; its time is in seconds). */
export function candidateFromFileEntry(entry, now = Date.now()) {
  const seconds = entry?.last_modified;
  return {
    name: entry?.name,
    path: entry?.path,
    size: typeof entry?.size === 'number' ? entry.size : null,
    lastModified: typeof seconds === 'number' && seconds > 0 ? seconds * 1000 : now,
  };
}

/** A fresh id for every addition of an entry, so two additions of the same file never share one. */
export const newEntryId = (name) => `${name}-${Date.now()}-${Math.random()}`;

/** A fresh identifier for one detection run; the shell tags that run's events with it. */
export const newDetectionId = () => `detection-${Date.now()}-${Math.random()}`;
