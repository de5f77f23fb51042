"""The metadata files at the root of the tree."""

import json
from xml.sax.saxutils import escape as xmlEscape

from sources import ENTERPRISE_PAGES, GUIDE_PAGES, INFO_PAGES

LAST_MODIFIED = "2026-08-23"


def manifest():
    data = {
        "name": "Vellumo",
        "short_name": "Vellumo",
        "start_url": "/",
        "display": "standalone",
        "background_color": "#F6F5FB",
        "theme_color": "#5B43D6",
        "icons": [
            {"src": "/assets/brand/icon-192.png", "sizes": "192x192", "type": "image/png"},
            {"src": "/assets/brand/icon-512.png", "sizes": "512x512", "type": "image/png"},
        ],
    }
    return json.dumps(data, indent=2) + "\n"


def robots(settings):
    return "User-agent: *\nAllow: /\nDisallow: /api/\nSitemap: %s/sitemap.xml\n" % settings.origin


def ads():
    return "# Add your authorized AdSense seller line after approval.\n"


def sitemapEntries(tools, hasDesktop):
    """(path, lastmod, changefreq, priority) in sitemap order; None leaves a field out."""
    entries = [("/", LAST_MODIFIED, "weekly", "1.0")]
    entries += [(t["page"], LAST_MODIFIED, "monthly", "0.8") for t in tools]
    entries += [("/" + p, LAST_MODIFIED, "monthly", "0.5") for p in INFO_PAGES + GUIDE_PAGES]
    entries += [("/" + p, None, "monthly", "0.7") for p in ENTERPRISE_PAGES]
    if hasDesktop:
        entries.append(("/desktop/", None, None, None))
    return entries


def sitemap(tools, settings, hasDesktop):
    rows = []
    for path, lastmod, freq, priority in sitemapEntries(tools, hasDesktop):
        parts = ["<loc>%s</loc>" % xmlEscape(settings.origin + path)]
        if lastmod:
            parts.append("<lastmod>%s</lastmod>" % lastmod)
        if freq:
            parts.append("<changefreq>%s</changefreq>" % freq)
        if priority:
            parts.append("<priority>%s</priority>" % priority)
        rows.append("  <url>%s</url>" % "".join(parts))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">\n'
            + "\n".join(rows) + "\n</urlset>\n")
