#!/usr/bin/env python3
"""Draws the raster logo and the splash artwork into ../public/ (run by hand when the artwork changes; the outputs
are committed, so neither the build nor the tests need these tools). Needs pango-view and ImageMagick's convert.

The splash artwork holds no text elements: every line of lettering is drawn by pango into SVG outlines, so the
artwork looks the same whatever fonts or language the machine has.
"""
import base64
import pathlib
import re
import subprocess
import tempfile

UI = pathlib.Path(__file__).resolve().parent.parent
PUBLIC = UI / 'public'


def setting(name):
    """A maker detail from the interface's settings, so the artwork and the About dialog say the same."""
    text = (UI / 'settings' / 'appSettings.js').read_text()
    return re.search(name + r"\s*=\s*'([^']*)'", text).group(1)


PRODUCT_FIRST, PRODUCT_REST = 'Caly', 'vex'
DESCRIPTION = 'Open, inspect and convert iCalendar files'
# The splash window is 460 × 250: the artwork is drawn at that size, so it shows whole.
WIDTH, HEIGHT, BAND = 460, 250, 44


def run(*args):
    subprocess.run(args, check=True)


def draw_logo(path):
    # A round blue badge with a white calendar page: the product mark.
    run('convert', '-size', '500x500', 'xc:none',
        '-fill', '#2563eb', '-draw', 'circle 250,250 250,8',
        '-fill', '#1d4ed8', '-draw', 'circle 250,250 250,40',
        '-fill', 'white', '-draw', 'roundrectangle 140,150 360,360 22,22',
        '-fill', '#93c5fd', '-draw', 'roundrectangle 140,150 360,205 22,22',
        '-fill', '#93c5fd', '-draw', 'rectangle 140,185 360,205',
        '-fill', 'white', '-draw', 'roundrectangle 185,120 205,175 8,8',
        '-fill', 'white', '-draw', 'roundrectangle 295,120 315,175 8,8',
        '-fill', '#2563eb',
        '-draw', 'rectangle 172,235 212,265', '-draw', 'rectangle 230,235 270,265',
        '-draw', 'rectangle 288,235 328,265', '-draw', 'rectangle 172,290 212,320',
        '-draw', 'rectangle 230,290 270,320',
        '-strip', str(path))


def maker_logo_png(folder):
    text = folder / 'maker.png'
    run('pango-view', '--no-display', '--background=transparent', '--dpi=192', '--margin=0',
        '--font=DejaVu Sans Bold 14', '--markup',
        f'--text=<span foreground="#0C388F">\u25c9 Norvane</span><span foreground="#5397CC">Soft</span>', '-o',
        str(text))
    sized = folder / 'maker-sized.png'
    run('convert', str(text), '-resize', '362x100', '-background', 'none', '-gravity', 'center', '-extent',
        '362x100', '-strip', str(sized))
    return base64.b64encode(sized.read_bytes()).decode()


def outlines(folder, name, markup, font):
    """One line of lettering as SVG outlines: (inner markup with unique ids, width, height)."""
    out = folder / f'{name}.svg'
    run('pango-view', '--no-display', '--background=transparent', '--margin=0', f'--font={font}', '--markup',
        f'--text={markup}', '-o', str(out))
    svg = out.read_text()
    width = float(re.search(r'viewBox="0 0 ([\d.]+) ([\d.]+)"', svg).group(1))
    height = float(re.search(r'viewBox="0 0 ([\d.]+) ([\d.]+)"', svg).group(2))
    inner = svg[svg.index('>', svg.index('<svg')) + 1:svg.rindex('</svg>')]
    inner = re.sub(r'id="([^"]+)"', lambda m: f'id="{name}-{m.group(1)}"', inner)
    inner = re.sub(r'xlink:href="#([^"]+)"', lambda m: f'xlink:href="#{name}-{m.group(1)}"', inner)
    inner = re.sub(r'url\(#([^)]+)\)', lambda m: f'url(#{name}-{m.group(1)})', inner)
    return inner, width, height


def placed(inner, width, height, x, y):
    return f'<svg x="{x:.1f}" y="{y:.1f}" width="{width:.1f}" height="{height:.1f}" overflow="visible">{inner}</svg>'


def draw_splash(path):
    with tempfile.TemporaryDirectory() as tmp:
        folder = pathlib.Path(tmp)
        logo = maker_logo_png(folder)
        parts = []
        tagline = outlines(folder, 'tagline', f'<span foreground="#727272">{setting("makerTagline")}</span>',
                           'DejaVu Sans 9')
        name = outlines(folder, 'name',
                        f'<span foreground="#353A78">{PRODUCT_FIRST}</span>'
                        f'<span foreground="#5397CC">{PRODUCT_REST}</span>', 'DejaVu Sans Bold 30')
        description = outlines(folder, 'description', f'<span foreground="#1E1E1E">{DESCRIPTION}</span>',
                               'DejaVu Sans 10')
        legal = outlines(folder, 'legal', f'<span foreground="#FFFFFF">{setting("copyrightNotice")}. All rights reserved.</span>', 'DejaVu Sans 7.5')
        y = 96.0
        for inner, w, h in (tagline, name, description):
            parts.append(placed(inner, w, h, (WIDTH - w) / 2, y))
            y += h + 8
        inner, w, h = legal
        legal_line = placed(inner, w, h, (WIDTH - w) / 2, HEIGHT - BAND + (BAND - h) / 2)
        svg = (
            f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            f'width="{WIDTH}" height="{HEIGHT}" viewBox="0 0 {WIDTH} {HEIGHT}">'
            f'<rect x="0.5" y="0.5" width="{WIDTH - 1}" height="{HEIGHT - 1}" fill="#EFFDFF" stroke="#0C388F"/>'
            f'<image x="{(WIDTH - 181) / 2:.1f}" y="26" width="181" height="50" '
            f'xlink:href="data:image/png;base64,{logo}"/>'
            + ''.join(parts) +
            f'<rect x="0" y="{HEIGHT - BAND}" width="{WIDTH}" height="{BAND}" fill="#0C388F"/>'
            + legal_line + '</svg>\n')
        path.write_text(svg)


if __name__ == '__main__':
    PUBLIC.mkdir(exist_ok=True)
    draw_logo(PUBLIC / 'logo.png')
    draw_splash(PUBLIC / 'splash.svg')
