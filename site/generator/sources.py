"""Where the generator's inputs live, and the checks that they are complete.

Every input is checked before anything is written, so a missing or malformed
source file ends the run with a message naming it instead of a half-built tree.
"""

import json
import os
from dataclasses import dataclass
from urllib.parse import urlsplit

from markup import esc


class InputError(Exception):
    """A source file is missing or unusable; the message names it."""


# Templated pages other than the home and tool pages, grouped in sitemap order.
INFO_PAGES = ["about/", "privacy/", "security/", "methodology/", "terms/", "contact/"]
GUIDE_PAGES = ["guides/how-to-compress-a-pdf/", "guides/how-to-merge-pdf-files/", "guides/pdf-vs-pdfa/"]
ENTERPRISE_PAGES = ["enterprise/", "certificate-sign/", "verify-signature/"]
NOT_FOUND_PAGE = "404.html"
CONTENT_PAGES = INFO_PAGES + GUIDE_PAGES + ENTERPRISE_PAGES + [NOT_FOUND_PAGE]

STYLE_PARTS = ["base", "home", "tool", "pages", "enterprise", "desktop", "last"]
BRAND_FILES = ["mark.svg", "logo.svg", "logo-white.svg", "og.svg"]
STATIC_FILES = [
    "assets/js/app-v3.js",
    "assets/js/tool-studio-v33.js",
    "DEPLOYMENT-V5.md",
    "api/auth.php", "api/db.php", "api/envelope.php", "api/mail.php", "api/health.php",
    "api/config.php", "api/README.md", "api/README-ZERO-RETENTION.md",
]

# Files whose text may hold the placeholders; everything else is copied as bytes.
TEXT_EXTENSIONS = {".html", ".htm", ".css", ".js", ".mjs", ".json", ".md", ".txt", ".php",
                   ".xml", ".webmanifest", ".htaccess", ".svg"}


@dataclass(frozen=True)
class Settings:
    origin: str    # hosted origin without trailing slash
    contact: str   # contact e-mail address


def checkedSettings(origin, contact):
    origin = origin.rstrip("/")
    parts = urlsplit(origin)
    if parts.scheme not in ("http", "https") or not parts.netloc or parts.path or parts.query \
            or parts.fragment or any(c in origin for c in " \"'<>\\"):
        raise InputError("--origin must look like https://example.com (scheme and host only), got %r" % origin)
    local, _, domain = contact.partition("@")
    if not local or "." not in domain or any(c in contact for c in " \"'<>\\,;:/?"):
        raise InputError("--contact must be an e-mail address, got %r" % contact)
    return Settings(origin, contact)


@dataclass(frozen=True)
class Sources:
    site: str      # the site/ folder: catalogue/, styles/, generator/
    content: str
    brand: str
    static: str
    legacy: str

    def stylePath(self, part):
        return os.path.join(self.site, "styles", part + ".css")

    def catalogueFile(self):
        return os.path.join(self.site, "catalogue", "tools.json")

    def contentFile(self, path):
        name = path if path.endswith(".html") else path.rstrip("/") + ".html"
        return os.path.join(self.content, name)


def checkPresent(sources):
    """Raise InputError listing every required input that does not exist."""
    required = [sources.catalogueFile(), os.path.join(sources.content, "pages.json"),
                os.path.join(sources.content, "desktop.html")]
    required += [sources.contentFile(p) for p in CONTENT_PAGES]
    required += [sources.stylePath(p) for p in STYLE_PARTS]
    required += [os.path.join(sources.brand, f) for f in BRAND_FILES]
    required += [os.path.join(sources.static, f) for f in STATIC_FILES]
    missing = [p for p in required if not os.path.isfile(p)]
    if missing:
        raise InputError("missing input file%s:\n  %s" % ("s" if len(missing) > 1 else "",
                                                          "\n  ".join(missing)))


def readText(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError as e:
        raise InputError("cannot read %s: %s" % (path, e.strerror))
    except UnicodeDecodeError:
        raise InputError("%s is not UTF-8 text" % path)


def substitute(text, settings, forHtml=False):
    """Fill the two placeholders; in HTML the values are escaped first."""
    origin, contact = settings.origin, settings.contact
    if forHtml:
        origin, contact = esc(origin), esc(contact)
    return text.replace("{{ORIGIN}}", origin).replace("{{CONTACT_EMAIL}}", contact)


def loadPages(sources, settings):
    """content/pages.json, checked, as a map from path to its record."""
    path = os.path.join(sources.content, "pages.json")
    try:
        records = json.loads(readText(path))
    except json.JSONDecodeError as e:
        raise InputError("%s: invalid JSON: %s" % (path, e))
    if not isinstance(records, list):
        raise InputError("%s: expected a JSON array of page records" % path)
    pages = {}
    for i, r in enumerate(records):
        where = "%s: record %d" % (path, i)
        if not isinstance(r, dict):
            raise InputError(where + " is not an object")
        for key, kind in (("path", str), ("title", str), ("description", str), ("noReferrer", bool)):
            if not isinstance(r.get(key), kind):
                raise InputError("%s: field %r missing or not a %s" % (where, key, kind.__name__))
        if r.get("structuredData") not in (None, "article"):
            raise InputError("%s: structuredData must be null or \"article\"" % where)
        if r.get("script") not in (None, "enterprise"):
            raise InputError("%s: script must be null or \"enterprise\"" % where)
        if r["path"] in pages:
            raise InputError("%s: path %r listed twice" % (where, r["path"]))
        record = {k: (substitute(v, settings) if isinstance(v, str) else v) for k, v in r.items()}
        record.setdefault("structuredData", None)
        record.setdefault("script", None)
        pages[r["path"]] = record
    unexpected = sorted(set(pages) - set(CONTENT_PAGES))
    absent = [p for p in CONTENT_PAGES if p not in pages]
    if unexpected or absent:
        raise InputError("%s: page list differs from the site's pages (missing: %s; unknown: %s)"
                         % (path, ", ".join(absent) or "none", ", ".join(unexpected) or "none"))
    return pages
