"""The page bodies: home page, tool pages, and the pages written as content files."""

from catalogue import byCategory, byPage, toolMetaDescription, toolTitle
from markup import esc
from sources import CONTENT_PAGES, InputError, readText, substitute
from template import Page

HOME_TITLE = "Free Online PDF Tools — Merge, Split, Compress & Convert | Vellumo"
HOME_DESCRIPTION = ("Fast online PDF tools to merge, split, compress, convert, edit, sign, protect and "
                    "organize PDF files. Many tools run privately in your browser.")
WEBSITE_DESCRIPTION = ("Free online PDF tools for merging, splitting, compressing, converting, editing "
                       "and securing PDF files.")
GUIDE_DATE = "2026-08-23"

GUIDE_CARDS = [
    ("/guides/how-to-compress-a-pdf/", "How to compress a PDF",
     "Pick the right compression level and keep text sharp while the file gets smaller."),
    ("/guides/how-to-merge-pdf-files/", "How to merge PDF files",
     "Get the page order right the first time and check the result before you send it."),
    ("/guides/pdf-vs-pdfa/", "PDF vs PDF/A",
     "What the archival format changes, and when an archive or court actually needs it."),
]


def iconClass(icon):
    # Lettered tiles such as "HTML" would overflow the tile at the symbol size.
    return "tool-icon tool-icon-text" if len(icon) >= 3 else "tool-icon"


def homePage(tools, edition, settings):
    sections = []
    for category, members in byCategory(tools):
        cards = "\n".join(
            '<a class="tool-card" href="%s" data-search="%s"><span class="%s">%s</span>'
            '<strong>%s</strong><span class="tool-desc">%s</span></a>'
            % (esc(t["page"]), esc(t["search"]), iconClass(t["icon"]), esc(t["icon"]), esc(t["name"]),
               esc(t["description"]))
            for t in members)
        count = "%d tool%s" % (len(members), "" if len(members) == 1 else "s")
        sections.append("""<div class="category">
      <div class="category-head"><h3>%s</h3><span class="count">%s</span></div>
      <div class="tool-grid">
%s
      </div>
    </div>""" % (esc(category), count, cards))
    desktopStrip = """
  <section class="container desktop-strip">
    <div>
      <span class="eyebrow">NEW: Vellumo Desktop</span>
      <h2>Need a full PDF app instead of one-off web tools?</h2>
      <p>Vellumo Desktop gives Windows a complete PDF workspace, and the heavy jobs (compression, OCR, Office conversion, PDF/A) run with native tools on your own computer.</p>
    </div>
    <a class="btn primary" href="/desktop/">Get Vellumo Desktop</a>
  </section>""" if edition.hasDesktop else ""
    guides = "\n".join('<a class="guide-card" href="%s"><strong>%s</strong><span>%s</span></a>'
                       % (esc(href), esc(title), esc(text)) for href, title, text in GUIDE_CARDS)
    body = """<main>
  <section class="hero home-hero">
    <div class="container">
      <span class="eyebrow">%d free PDF tools</span>
      <h1>Everyday PDF jobs, without the friction.</h1>
      <p>Merge, split, compress, convert, sign and organize PDFs in a few clicks. Most tools work right in your browser, so your files stay on your device.</p>
      <div class="hero-actions">
        <button class="btn primary" type="button" data-scroll-tools>Browse PDF tools</button>
        <a class="btn secondary" href="/merge-pdf/">Merge PDFs now</a>
      </div>
      <ul class="trust">
        <li>✓ No account required</li>
        <li>✓ Browser-first processing</li>
        <li>✓ Mobile friendly</li>
      </ul>
      <div class="search">
        <input id="toolSearch" type="search" placeholder="Search PDF tools…" aria-label="Search PDF tools" autocomplete="off">
      </div>
    </div>
  </section>%s
  <section id="all-tools" class="container all-tools">
    <h2>All PDF tools</h2>
    <p class="section-intro">Pick a tool to open it. Each one does a single job well, and most finish without your file leaving the browser.</p>
    %s
  </section>
  <section class="privacy-strip">
    <h2>Private by default</h2>
    <p>Most tools process your PDF inside the browser tab; the rest use Vellumo Desktop on your own computer. Documents are never uploaded to Vellumo.</p>
    <div class="badges">
      <span>⚡ Fast local processing</span>
      <span>🔐 No account wall</span>
      <span>📱 Works on phones</span>
      <span>🧩 %d focused tools</span>
    </div>
  </section>
  <section class="container guides">
    <h2>Popular PDF guides</h2>
    <div class="guide-grid">
%s
    </div>
  </section>
</main>""" % (len(tools), desktopStrip, "\n    ".join(sections), len(tools), guides)
    org = settings.origin
    graph = [
        {"@type": "Organization", "@id": org + "/#organization", "name": "Vellumo", "url": org,
         "logo": org + "/assets/brand/mark.svg"},
        {"@type": "WebSite", "@id": org + "/#website", "name": "Vellumo", "url": org,
         "description": WEBSITE_DESCRIPTION, "publisher": {"@id": org + "/#organization"}},
    ]
    return Page("", HOME_TITLE, HOME_DESCRIPTION, body, graph=graph)


def toolPage(tool, tools, edition, settings):
    pages = byPage(tools)
    name, lower = tool["name"], tool["name"].lower()
    first = "Select your files from your device." if tool.get("multiFile") else "Select your file from your device."
    related = "".join('<a href="%s">%s</a>' % (esc(p), esc(pages[p]["name"])) for p in tool["related"])
    body = """<main class="tool-page">
  <div class="container">
    <nav class="breadcrumb" aria-label="Breadcrumb"><a href="/">Home</a> / <a href="/#all-tools">%(category)s</a> / <span>%(name)s</span></nav>
    <section class="tool-hero">
      <span class="eyebrow">%(category)s</span>
      <h1>%(name)s</h1>
      <p>%(description)s</p>
    </section>
    <div class="workspace" data-tool="%(id)s"></div>
  </div>
  <div class="content-wrap">
    <section class="prose">
      <h2>How to %(lower)s</h2>
      <ol class="steps">
        <li>%(first)s</li>
        <li>%(step)s</li>
        <li>Download the processed result when it is ready.</li>
      </ol>
    </section>
    <section class="prose">
      <h2>What this %(name)s tool does</h2>
      <h3>Useful for real document work</h3>
      <p>%(useful)s</p>
      <h3>Privacy-first browser processing</h3>
      <p>%(privacy)s</p>
      <h3>Quality and limitations</h3>
      <p>%(quality)s</p>
    </section>
    <section class="prose">
      <h2>Why people search for %(lower)s</h2>
      <h3>Does Vellumo change my original file?</h3>
      <p>%(original)s</p>
      <h3>Can I use this on a phone?</h3>
      <p>%(phone)s</p>
    </section>
    <section class="prose">
      <h2>Related PDF tools</h2>
      <div class="related">%(related)s</div>
    </section>
  </div>
</main>""" % {"category": esc(tool["category"]), "name": esc(name), "lower": esc(lower),
              "description": esc(tool["description"]), "id": esc(tool["id"]), "first": esc(first),
              "step": esc(tool["step"]), "useful": esc(tool["useful"]), "privacy": esc(tool["privacy"]),
              "quality": esc(tool["quality"]), "original": esc(tool["original"]),
              "phone": esc(tool["phone"]), "related": related}
    org = settings.origin
    url = org + tool["page"]
    graph = [
        {"@type": "BreadcrumbList", "itemListElement": [
            {"@type": "ListItem", "position": 1, "name": "Vellumo", "item": org},
            {"@type": "ListItem", "position": 2, "name": tool["category"], "item": org + "/#all-tools"},
            {"@type": "ListItem", "position": 3, "name": name, "item": url}]},
        {"@type": "SoftwareApplication", "name": name + " by Vellumo",
         "applicationCategory": "UtilitiesApplication", "operatingSystem": "Any modern web browser",
         "url": url, "description": tool["description"],
         "offers": {"@type": "Offer", "price": "0", "priceCurrency": "USD"}},
    ]
    return Page(tool["page"].lstrip("/"), toolTitle(tool), toolMetaDescription(tool), body,
                noReferrer=bool(tool.get("noReferrer")), graph=graph, script=edition.studioScript)


def contentPage(record, sources, edition, settings):
    path = record["path"]
    body = substitute(readText(sources.contentFile(path)), settings, forHtml=True).strip()
    if not body.startswith("<main") or not body.endswith("</main>"):
        raise InputError("%s must hold exactly one <main>…</main> element" % sources.contentFile(path))
    graph = None
    if record["structuredData"] == "article":
        url = settings.origin + "/" + path
        org = {"@type": "Organization", "name": "Vellumo", "url": settings.origin,
               "logo": {"@type": "ImageObject", "url": settings.origin + "/assets/brand/mark.svg"}}
        headline = record["title"]
        if headline.endswith(" | Vellumo"):
            headline = headline[:-len(" | Vellumo")]
        graph = [{"@type": "Article", "headline": headline, "description": record["description"],
                  "author": org, "publisher": org, "datePublished": GUIDE_DATE, "dateModified": GUIDE_DATE,
                  "url": url, "mainEntityOfPage": url}]
    script = None
    if record["script"] == "enterprise":
        script = edition.enterpriseScript or None
    return Page(path, record["title"], record["description"], body, noReferrer=record["noReferrer"],
                graph=graph, script=script, appScript=path != "404.html")


def allPages(tools, records, sources, edition, settings):
    """Every templated page: home, tools, then the content pages."""
    pages = [homePage(tools, edition, settings)]
    pages += [toolPage(t, tools, edition, settings) for t in tools]
    pages += [contentPage(records[p], sources, edition, settings) for p in CONTENT_PAGES]
    return pages
