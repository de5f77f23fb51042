#!/usr/bin/env python3
"""Generates the website tree from the sources in site/.

    python3 site/generator/build_site.py --out DIR [--origin https://vellumo.com]
                                         [--contact hello@vellumo.com]

The tree is written from scratch (DIR is emptied first) and depends only on the
inputs, so two runs with the same sources give the same bytes.
"""

import argparse
import os
import shutil
import sys

# The generator runs inside the source tree; keep it free of bytecode caches.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from archive import zipBytes  # noqa: E402
from assets import brandFiles, folderFiles, stylesheet  # noqa: E402
from catalogue import loadTools  # noqa: E402
from metadata import ads, manifest, robots, sitemap  # noqa: E402
from pages import allPages  # noqa: E402
from sources import (InputError, Sources, checkPresent, checkedSettings, loadPages,  # noqa: E402
                     readText, substitute)
from template import CURRENT, EARLIER, document  # noqa: E402

SITE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def pageFile(page):
    return page.path if page.path.endswith(".html") else page.path + "index.html"


def editionFiles(tools, records, sources, settings, edition, staticFiles, brand):
    """Pages, shared assets and metadata of one edition of the site."""
    files = {}
    for page in allPages(tools, records, sources, edition, settings):
        files[pageFile(page)] = document(page, tools, edition, settings).encode("utf-8")
    files.update(staticFiles)
    files.update(brand)
    files["site.webmanifest"] = manifest().encode("utf-8")
    files["robots.txt"] = robots(settings).encode("utf-8")
    files["sitemap.xml"] = sitemap(tools, settings, edition.hasDesktop).encode("utf-8")
    files["ads.txt"] = ads().encode("utf-8")
    return files


def buildTree(sources, settings):
    """The whole tree as {relative path: bytes}."""
    checkPresent(sources)
    tools = loadTools(sources.catalogueFile())
    records = loadPages(sources, settings)
    staticFiles = folderFiles(sources.static, settings)
    brand = brandFiles(sources)

    files = editionFiles(tools, records, sources, settings, CURRENT, staticFiles, brand)
    files["desktop/index.html"] = substitute(
        readText(os.path.join(sources.content, "desktop.html")), settings, forHtml=True).encode("utf-8")
    files["assets/css/styles-v4.css"] = stylesheet(sources, withEnterprise=True).encode("utf-8")
    files["assets/css/styles-v33.css"] = stylesheet(sources, withEnterprise=False).encode("utf-8")

    # The earlier build: same pages in their earlier form, its own assets, the
    # server scripts, and the web-server files that only that build carried.
    earlierStatic = {k: v for k, v in staticFiles.items()
                     if k.startswith("api/") or k in ("assets/js/app-v3.js", "assets/js/tool-studio-v33.js")}
    earlier = editionFiles(tools, records, sources, settings, EARLIER, earlierStatic, brand)
    earlier["assets/css/styles-v33.css"] = files["assets/css/styles-v33.css"]
    earlier.update(folderFiles(sources.legacy, settings))
    files["word-to-pdf.zip"] = zipBytes(earlier)
    return files


def safeToReplace(out, sources):
    """Refuse to empty a folder that holds the sources (or is a filesystem root)."""
    out = os.path.realpath(out)
    if out == os.path.dirname(out) or out == os.path.realpath(os.path.expanduser("~")):
        return False
    for folder in (sources.site, sources.content, sources.brand, sources.static, sources.legacy):
        folder = os.path.realpath(folder)
        if folder == out or folder.startswith(out + os.sep) or out.startswith(folder + os.sep):
            return False
    return True


def writeTree(files, out):
    if os.path.isdir(out) and not os.path.islink(out):
        shutil.rmtree(out)
    elif os.path.lexists(out):
        os.remove(out)
    for rel in sorted(files):
        target = os.path.join(out, *rel.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(files[rel])


def main(argv=None):
    parser = argparse.ArgumentParser(description="Generate the Vellumo website tree.")
    parser.add_argument("--out", required=True, help="output folder (emptied first)")
    parser.add_argument("--origin", default="https://vellumo.com", help="hosted site origin")
    parser.add_argument("--contact", default="hello@vellumo.com", help="contact e-mail address")
    parser.add_argument("--site", default=SITE_DIR, help="source folder (default: %(default)s)")
    parser.add_argument("--content", help="page content folder (default: SITE/content)")
    parser.add_argument("--brand", help="brand artwork folder (default: SITE/brand)")
    parser.add_argument("--static", help="static files folder (default: SITE/static)")
    parser.add_argument("--legacy", help="earlier-build-only files (default: SITE/legacy)")
    args = parser.parse_args(argv)

    site = os.path.abspath(args.site)
    sources = Sources(site=site,
                      content=os.path.abspath(args.content or os.path.join(site, "content")),
                      brand=os.path.abspath(args.brand or os.path.join(site, "brand")),
                      static=os.path.abspath(args.static or os.path.join(site, "static")),
                      legacy=os.path.abspath(args.legacy or os.path.join(site, "legacy")))
    try:
        settings = checkedSettings(args.origin, args.contact)
        if not safeToReplace(args.out, sources):
            raise InputError("refusing to replace %s: it holds or is inside the sources" % args.out)
        files = buildTree(sources, settings)
    except InputError as e:
        print("build_site: %s" % e, file=sys.stderr)
        return 1
    writeTree(files, os.path.abspath(args.out))
    pages = sum(1 for name in files if name.endswith(".html"))
    print("build_site: wrote %d files (%d pages) to %s" % (len(files), pages, args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
