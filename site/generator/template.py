"""The page template shared by every page but the desktop product page."""

from dataclasses import dataclass

from catalogue import byCategory
from markup import esc, jsonLd

ROBOTS = "index,follow,max-image-preview:large,max-snippet:-1,max-video-preview:-1"


@dataclass(frozen=True)
class Edition:
    """What differs between the current site and the earlier build kept in the archive."""
    stylesheet: str
    appScript: str
    studioScript: str
    enterpriseScript: str   # empty: enterprise pages load no module script
    hasDesktop: bool        # header link, home strip, desktop/ page, sitemap entry


CURRENT = Edition(
    stylesheet="/assets/css/styles-v4.css?v=20260824-40",
    appScript="/assets/js/app-v3.js?v=20260823-3",
    studioScript="/assets/js/tool-studio-v4.js?v=20260824-40",
    enterpriseScript="/assets/js/enterprise-v4.js?v=20260824-40",
    hasDesktop=True)

EARLIER = Edition(
    stylesheet="/assets/css/styles-v33.css?v=20260731-33",
    appScript="/assets/js/app-v3.js?v=20260731-3",
    studioScript="/assets/js/tool-studio-v33.js?v=20260731-33",
    enterpriseScript="",
    hasDesktop=False)


@dataclass
class Page:
    path: str               # "" for the home page, "merge-pdf/", "404.html"
    title: str
    description: str
    body: str               # the <main> element
    noReferrer: bool = False
    graph: list = None      # structured data, or None
    script: str = None      # extra module script address, or None
    appScript: bool = True


def canonical(settings, path):
    return settings.origin + "/" + ("404/" if path == "404.html" else path)


def head(page, edition, settings):
    url = canonical(settings, page.path)
    lines = [
        '<meta charset="utf-8">',
        '<meta name="viewport" content="width=device-width,initial-scale=1">',
    ]
    if page.noReferrer:
        lines.append('<meta name="referrer" content="no-referrer">')
    lines += [
        "<title>%s</title>" % esc(page.title),
        '<meta name="description" content="%s">' % esc(page.description),
        '<link rel="canonical" href="%s">' % esc(url),
        '<meta name="robots" content="%s">' % ROBOTS,
        '<meta property="og:type" content="website">',
        '<meta property="og:title" content="%s">' % esc(page.title),
        '<meta property="og:description" content="%s">' % esc(page.description),
        '<meta property="og:url" content="%s">' % esc(url),
        '<meta property="og:image" content="%s">' % esc(settings.origin + "/assets/brand/og.png"),
        '<meta name="twitter:card" content="summary_large_image">',
        '<meta name="theme-color" content="#5B43D6">',
        '<link rel="icon" href="/assets/brand/mark.svg" type="image/svg+xml">',
        '<link rel="apple-touch-icon" href="/assets/brand/icon-180.png">',
        '<link rel="manifest" href="/site.webmanifest">',
        '<link rel="stylesheet" href="%s">' % esc(edition.stylesheet),
    ]
    if page.graph:
        lines.append('<script type="application/ld+json">%s</script>' % jsonLd(page.graph))
    return "\n".join(lines)


def header(tools, edition):
    columns = []
    for category, members in byCategory(tools):
        links = "".join('<a href="%s">%s</a>' % (esc(t["page"]), esc(t["name"])) for t in members)
        columns.append('<div class="mega-col"><p class="mega-title">%s</p>%s</div>' % (esc(category), links))
    desktop = '\n      <a href="/desktop/">Desktop</a>' if edition.hasDesktop else ""
    return """<header class="topbar">
  <div class="container topbar-row">
    <a class="logo" href="/"><img src="/assets/brand/logo.svg" alt="Vellumo" width="132" height="35"></a>
    <nav class="nav" aria-label="Main">
      <a href="/merge-pdf/">Merge PDF</a>
      <a href="/split-pdf/">Split PDF</a>
      <a href="/compress-pdf/">Compress PDF</a>
      <a href="/pdf-to-word/">Convert PDF</a>
      <div class="nav-item">
        <a class="nav-menu" href="/#all-tools" aria-haspopup="true">All PDF Tools ▾</a>
        <div class="mega">
          %s
        </div>
      </div>%s
      <a class="nav-enterprise" href="/enterprise/">Enterprise</a>
    </nav>
    <span class="spacer"></span>
    <a class="btn nav-cta" href="/#all-tools">Free tools</a>
  </div>
</header>""" % ("\n          ".join(columns), desktop)


FOOTER_COLUMNS = [
    ("Popular tools", None, ["/merge-pdf/", "/split-pdf/", "/remove-pages/", "/extract-pages/",
                             "/organize-pdf/", "/scan-to-pdf/"]),
    ("Convert", None, ["/jpg-to-pdf/", "/word-to-pdf/", "/powerpoint-to-pdf/", "/excel-to-pdf/",
                       "/html-to-pdf/", "/pdf-to-jpg/"]),
    ("Company", [("About", "/about/"), ("Privacy", "/privacy/"), ("Security", "/security/"),
                 ("Enterprise", "/enterprise/"), ("How tools work", "/methodology/"),
                 ("Terms", "/terms/"), ("Contact", "/contact/")], None),
]


def footer(tools):
    names = {t["page"]: t["name"] for t in tools}
    columns = []
    for heading, links, pages in FOOTER_COLUMNS:
        links = links or [(names[p], p) for p in pages]
        items = "".join('<a href="%s">%s</a>' % (esc(href), esc(label)) for label, href in links)
        columns.append('<div class="footer-col"><h2>%s</h2>%s</div>' % (esc(heading), items))
    return """<footer class="footer">
  <div class="container footer-grid">
    <div class="footer-brand">
      <img src="/assets/brand/logo.svg" alt="Vellumo" width="150" height="40">
      <p>Fast PDF tools designed for privacy and zero signup friction. Many operations run entirely in your browser.</p>
      <p class="footer-small">© 2026 Vellumo · No account, no uploads to Vellumo servers.</p>
    </div>
    %s
  </div>
</footer>""" % "\n    ".join(columns)


def document(page, tools, edition, settings):
    scripts = []
    if page.appScript:
        scripts.append('<script src="%s" defer></script>' % esc(edition.appScript))
    if page.script:
        scripts.append('<script type="module" src="%s"></script>' % esc(page.script))
    return "\n".join([
        "<!doctype html>",
        '<html lang="en">',
        "<head>",
        head(page, edition, settings),
        "</head>",
        "<body>",
        header(tools, edition),
        page.body.strip(),
        footer(tools),
    ] + scripts + ["</body>", "</html>", ""])
