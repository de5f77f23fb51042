"""Style sheets, static files and brand images."""

import os
import shutil
import subprocess
import tempfile

from sources import (BRAND_FILES, STYLE_PARTS, TEXT_EXTENSIONS, InputError, readText,
                     substitute)

ICON_SIZES = [32, 180, 192, 512]
OG_SIZE = (1200, 630)


def stylesheet(sources, withEnterprise):
    parts = [p for p in STYLE_PARTS if withEnterprise or p != "enterprise"]
    return "".join("/* %s.css */\n%s\n" % (p, readText(sources.stylePath(p)).strip()) for p in parts)


def _isText(name):
    base = os.path.basename(name)
    return os.path.splitext(base)[1].lower() in TEXT_EXTENSIONS or base in TEXT_EXTENSIONS


def folderFiles(root, settings):
    """Every file under root as {relative path: bytes}, placeholders filled in text files."""
    files = {}
    if not os.path.isdir(root):
        return files
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, root).replace(os.sep, "/")
            if _isText(name):
                files[rel] = substitute(readText(full), settings).encode("utf-8")
            else:
                with open(full, "rb") as f:
                    files[rel] = f.read()
    return files


def brandFiles(sources):
    """The SVGs that pages use and the PNGs rendered from mark.svg and og.svg."""
    rsvg = shutil.which("rsvg-convert")
    if not rsvg:
        raise InputError("rsvg-convert not found: install the Debian package librsvg2-bin")
    files = {}
    for name in BRAND_FILES:
        if name != "og.svg":
            with open(os.path.join(sources.brand, name), "rb") as f:
                files["assets/brand/" + name] = f.read()
    jobs = [("icon-%d.png" % s, "mark.svg", s, s) for s in ICON_SIZES]
    jobs.append(("og.png", "og.svg") + OG_SIZE)
    with tempfile.TemporaryDirectory() as tmp:
        for out, src, width, height in jobs:
            target = os.path.join(tmp, out)
            run = subprocess.run([rsvg, "--width", str(width), "--height", str(height), "--format", "png",
                                  "--output", target, os.path.join(sources.brand, src)],
                                 capture_output=True, text=True)
            if run.returncode != 0 or not os.path.isfile(target):
                raise InputError("rsvg-convert could not render %s: %s" % (src, run.stderr.strip()))
            with open(target, "rb") as f:
                files["assets/brand/" + out] = f.read()
    return files
