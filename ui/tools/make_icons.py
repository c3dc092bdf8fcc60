#!/usr/bin/env python3
"""Writes the interface's icons into ../public/icon/ (run by hand when an icon changes; the outputs are committed).
Each icon is a small drawing on a 64-unit grid with its own colours."""
import pathlib

ICONS = pathlib.Path(__file__).resolve().parent.parent / 'public' / 'icon'


def svg(body):
    return f'<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">{body}</svg>\n'


def folder(front='#60a5fa', back='#2563eb', extra=''):
    return svg(f'<path d="M6 14a4 4 0 0 1 4-4h14l6 6h24a4 4 0 0 1 4 4v30a4 4 0 0 1-4 4H10a4 4 0 0 1-4-4z" '
               f'fill="{back}"/><path d="M6 24h52v26a4 4 0 0 1-4 4H10a4 4 0 0 1-4-4z" fill="{front}"/>{extra}')


def badge(label, colour):
    # A document with a folded corner and a coloured band that names the format.
    size = 13 if len(label) <= 3 else 10.5
    return svg('<path d="M14 4h26l12 12v42a2 2 0 0 1-2 2H14a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z" fill="#f8fafc" '
               'stroke="#94a3b8" stroke-width="2"/><path d="M40 4v12h12" fill="#e2e8f0" stroke="#94a3b8" '
               f'stroke-width="2" stroke-linejoin="round"/><rect x="6" y="32" width="44" height="18" rx="3" '
               f'fill="{colour}"/><text x="28" y="45.5" font-family="Arial,Helvetica,sans-serif" '
               f'font-size="{size}" font-weight="700" fill="#fff" text-anchor="middle">{label}</text>')


ART = {
    'attachments': svg('<path d="M42 18 24 36a6 6 0 0 0 8.5 8.5L50 27a10 10 0 0 0-14.1-14.1L18 30.8a14 14 0 0 0 '
                       '19.8 19.8L52 36.4" fill="none" stroke="#475569" stroke-width="4" stroke-linecap="round"/>'),
    'calender': svg('<rect x="6" y="10" width="52" height="48" rx="6" fill="#fff" stroke="#2563eb" '
                    'stroke-width="3"/><path d="M6 16a6 6 0 0 1 6-6h40a6 6 0 0 1 6 6v8H6z" fill="#2563eb"/>'
                    '<rect x="17" y="4" width="5" height="12" rx="2.5" fill="#1e3a8a"/><rect x="42" y="4" '
                    'width="5" height="12" rx="2.5" fill="#1e3a8a"/><g fill="#93c5fd"><rect x="14" y="30" '
                    'width="8" height="7" rx="1"/><rect x="28" y="30" width="8" height="7" rx="1"/><rect x="42" '
                    'y="30" width="8" height="7" rx="1"/><rect x="14" y="43" width="8" height="7" rx="1"/>'
                    '<rect x="28" y="43" width="8" height="7" rx="1"/></g><rect x="42" y="43" width="8" '
                    'height="7" rx="1" fill="#2563eb"/>'),
    'close': svg('<circle cx="32" cy="32" r="28" fill="#ef4444"/><path d="M22 22l20 20M42 22 22 42" '
                 'stroke="#fff" stroke-width="6" stroke-linecap="round"/>'),
    'conversion': svg('<path d="M12 26a20 20 0 0 1 36-8" fill="none" stroke="#2563eb" stroke-width="5" '
                      'stroke-linecap="round"/><path d="M50 8v12H38" fill="none" stroke="#2563eb" stroke-width="5" '
                      'stroke-linecap="round" stroke-linejoin="round"/><path d="M52 38a20 20 0 0 1-36 8" '
                      'fill="none" stroke="#16a34a" stroke-width="5" stroke-linecap="round"/><path d="M14 56V44h12" '
                      'fill="none" stroke="#16a34a" stroke-width="5" stroke-linecap="round" '
                      'stroke-linejoin="round"/>'),
    'csv': badge('CSV', '#16a34a'),
    'eml': badge('EML', '#0ea5e9'),
    'emlx': badge('EMLX', '#0284c7'),
    'html': badge('HTML', '#ea580c'),
    'mbox': badge('MBOX', '#7c3aed'),
    'msg': badge('MSG', '#2563eb'),
    'pdf': badge('PDF', '#dc2626'),
    'png': badge('PNG', '#db2777'),
    'pst': badge('PST', '#1d4ed8'),
    'txt': badge('TXT', '#64748b'),
    'vcf': badge('VCF', '#0d9488'),
    'folder': folder(),
    'open-folder': svg('<path d="M6 14a4 4 0 0 1 4-4h14l6 6h22a4 4 0 0 1 4 4v6H6z" fill="#2563eb"/>'
                       '<path d="M4 28a3 3 0 0 1 3-3h52a3 3 0 0 1 2.9 3.8l-6 22A4 4 0 0 1 52 54H10a4 4 0 0 '
                       '1-3.9-3.2z" fill="#93c5fd"/>'),
    'sub-folder': folder(extra='<path d="M20 32v10h14M28 36l6 6-6 6" fill="none" stroke="#fff" '
                               'stroke-width="3.5" stroke-linecap="round" stroke-linejoin="round"/>'),
    'empty-folder': folder(front='#e2e8f0', back='#94a3b8',
                           extra='<path d="M24 38h16" stroke="#94a3b8" stroke-width="3.5" '
                                 'stroke-linecap="round"/>'),
    'file': svg('<path d="M16 4h22l12 12v42a2 2 0 0 1-2 2H16a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z" fill="#eff6ff" '
                'stroke="#2563eb" stroke-width="3"/><path d="M38 4v12h12" fill="none" stroke="#2563eb" '
                'stroke-width="3" stroke-linejoin="round"/><path d="M22 30h20M22 38h20M22 46h12" stroke="#60a5fa" '
                'stroke-width="3" stroke-linecap="round"/>'),
    'upload': svg('<path d="M32 40V10M20 22l12-12 12 12" fill="none" stroke="#2563eb" stroke-width="5" '
                  'stroke-linecap="round" stroke-linejoin="round"/><path d="M10 40v10a4 4 0 0 0 4 4h36a4 4 0 0 '
                  '0 4-4V40" fill="none" stroke="#475569" stroke-width="5" stroke-linecap="round"/>'),
    'upload-raktangle': svg('<rect x="4" y="8" width="56" height="48" rx="8" fill="none" stroke="#2563eb" '
                            'stroke-width="3" stroke-dasharray="6 4"/><path d="M32 44V20M22 30l10-10 10 10" '
                            'fill="none" stroke="#2563eb" stroke-width="4" stroke-linecap="round" '
                            'stroke-linejoin="round"/>'),
    'language': svg('<circle cx="32" cy="32" r="26" fill="none" stroke="#2563eb" stroke-width="3.5"/>'
                    '<ellipse cx="32" cy="32" rx="11" ry="26" fill="none" stroke="#2563eb" stroke-width="3"/>'
                    '<path d="M7 24h50M7 40h50" stroke="#2563eb" stroke-width="3"/>'),
    'gmail': svg('<rect x="6" y="14" width="52" height="38" rx="5" fill="#fff" stroke="#cbd5e1" stroke-width="2"/>'
                 '<path d="M8 18l24 18 24-18" fill="none" stroke="#dc2626" stroke-width="5" '
                 'stroke-linejoin="round"/><path d="M8 18v32M56 18v32" stroke="#dc2626" stroke-width="5"/>'),
    'office365': svg('<path d="M14 14 38 6l12 6v40l-12 6-24-8z" fill="#ea580c"/><path d="M38 6v52L14 50l24 2V12'
                     'l-16 6v24l-8 2z" fill="#c2410c"/>'),
    'imap': svg('<rect x="8" y="8" width="48" height="20" rx="4" fill="#475569"/><rect x="8" y="36" width="48" '
                'height="20" rx="4" fill="#64748b"/><circle cx="18" cy="18" r="3" fill="#4ade80"/><circle cx="18" '
                'cy="46" r="3" fill="#4ade80"/><path d="M28 18h20M28 46h20" stroke="#cbd5e1" stroke-width="3" '
                'stroke-linecap="round"/>'),
    'thunderbird': svg('<circle cx="32" cy="32" r="26" fill="#1d4ed8"/><path d="M14 36c8-2 14-10 18-20 4 10 10 18 '
                       '18 20-6 6-12 9-18 9s-12-3-18-9z" fill="#bfdbfe"/><rect x="20" y="30" width="24" height="16" '
                       'rx="2" fill="#fff"/><path d="M20 31l12 8 12-8" fill="none" stroke="#1d4ed8" '
                       'stroke-width="2.5"/>'),
    'google': svg('<path d="M54 33c0-1.7-.2-3.3-.5-4.8H32v9h12.3A10.6 10.6 0 0 1 39.7 44v6h7.4C51.4 46 54 40.2 54 '
                  '33z" fill="#2563eb"/><path d="M32 56c6.2 0 11.4-2 15.1-5.5L39.7 44c-2 1.4-4.7 2.3-7.7 2.3-5.9 '
                  '0-11-4-12.8-9.4h-7.6v6A23 23 0 0 0 32 56z" fill="#16a34a"/><path d="M19.2 36.9a13.8 13.8 0 0 1 '
                  '0-8.8v-6h-7.6a23 23 0 0 0 0 20.8z" fill="#eab308"/><path d="M32 18.7c3.4 0 6.4 1.2 8.8 3.4l6.5-6.5'
                  'A22.7 22.7 0 0 0 32 9.5a23 23 0 0 0-20.4 12.6l7.6 6c1.8-5.4 6.9-9.4 12.8-9.4z" fill="#dc2626"/>'),
    'microsoft': svg('<rect x="8" y="8" width="22" height="22" fill="#ef4444"/><rect x="34" y="8" width="22" '
                     'height="22" fill="#22c55e"/><rect x="8" y="34" width="22" height="22" fill="#3b82f6"/>'
                     '<rect x="34" y="34" width="22" height="22" fill="#facc15"/>'),
}

if __name__ == '__main__':
    ICONS.mkdir(parents=True, exist_ok=True)
    for name, text in ART.items():
        (ICONS / f'{name}.svg').write_text(text)
