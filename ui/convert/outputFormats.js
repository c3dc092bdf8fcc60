/** The ten output formats, in the order of their tiles; the id is what `exportSettings.format` stores. */
export const outputFormats = Object.freeze([
  { id: 'pst', label: 'PST', icon: '/icon/pst.svg' },
  { id: 'eml', label: 'EML', icon: '/icon/eml.svg' },
  { id: 'emlx', label: 'EMLX', icon: '/icon/emlx.svg' },
  { id: 'mbox', label: 'MBOX', icon: '/icon/mbox.svg' },
  { id: 'msg', label: 'MSG', icon: '/icon/msg.svg' },
  { id: 'pdf', label: 'PDF', icon: '/icon/pdf.svg' },
  { id: 'csv', label: 'CSV', icon: '/icon/csv.svg' },
  { id: 'ics', label: 'ICS', icon: '/icon/calender.svg' },
  { id: 'png', label: 'PNG', icon: '/icon/png.svg' },
  { id: 'html', label: 'HTML', icon: '/icon/html.svg' },
]);

/** The engine's name of each format id that has one of its own spelling. */
export const formatCodes = Object.freeze({
  pst: 'PST',
  eml: 'EML',
  msg: 'MSG',
  pdf: 'PDF',
  mbox: 'MBOX',
  csv: 'CSV',
  vcard: 'VCARD',
  ics: 'ICS',
  html: 'HTML',
  txt: 'TXT',
  png: 'PNG',
});

/**
 * The format name a run sends to the engine: the table's name, else the id in upper case.
 * @param {string} formatId
 */
export function engineFormatName(formatId) {
  const id = String(formatId ?? '').trim().toLowerCase();
  const name = Object.prototype.hasOwnProperty.call(formatCodes, id) ? formatCodes[id] : id.toUpperCase();
  return name.trim();
}
