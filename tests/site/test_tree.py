"""Checks of the generated website tree.

The tree comes from the folder named by VELLUMO_SITE_TREE; without it the
generator is run into a temporary folder first. VELLUMO_SITE_ORIGIN names the
origin the tree was generated for (https://vellumo.com by default).

    VELLUMO_SITE_TREE=/tmp/site python3 -m unittest tests/site/test_tree.py
"""

import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile
from html.parser import HTMLParser
from urllib.parse import urlsplit

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GENERATOR = os.path.join(REPO, "site", "generator", "build_site.py")
ORIGIN = os.environ.get("VELLUMO_SITE_ORIGIN", "https://vellumo.com").rstrip("/")

STYLESHEET = "/assets/css/styles-v4.css?v=20260824-40"
APP_SCRIPT = "/assets/js/app-v3.js?v=20260823-3"
STUDIO_SCRIPT = "/assets/js/tool-studio-v4.js?v=20260824-40"
ENTERPRISE_SCRIPT = "/assets/js/enterprise-v4.js?v=20260824-40"

# (page, tool id, name, category) in the order used on the home page, menu and sitemap.
TOOLS = [
    ("/merge-pdf/", "merge", "Merge PDF", "Organize PDF"),
    ("/split-pdf/", "split", "Split PDF", "Organize PDF"),
    ("/remove-pages/", "remove", "Remove PDF Pages", "Organize PDF"),
    ("/extract-pages/", "extract", "Extract PDF Pages", "Organize PDF"),
    ("/organize-pdf/", "organize", "Organize PDF", "Organize PDF"),
    ("/scan-to-pdf/", "scan", "Scan to PDF", "Organize PDF"),
    ("/compress-pdf/", "compress", "Compress PDF", "Optimize PDF"),
    ("/repair-pdf/", "repair", "Repair PDF", "Optimize PDF"),
    ("/ocr-pdf/", "ocr", "OCR PDF", "Optimize PDF"),
    ("/jpg-to-pdf/", "jpg2pdf", "JPG to PDF", "Convert to PDF"),
    ("/word-to-pdf/", "word2pdf", "Word to PDF", "Convert to PDF"),
    ("/powerpoint-to-pdf/", "ppt2pdf", "PowerPoint to PDF", "Convert to PDF"),
    ("/excel-to-pdf/", "excel2pdf", "Excel to PDF", "Convert to PDF"),
    ("/html-to-pdf/", "html2pdf", "HTML to PDF", "Convert to PDF"),
    ("/pdf-to-jpg/", "pdf2jpg", "PDF to JPG", "Convert from PDF"),
    ("/pdf-to-word/", "pdf2word", "PDF to Word", "Convert from PDF"),
    ("/pdf-to-powerpoint/", "pdf2ppt", "PDF to PowerPoint", "Convert from PDF"),
    ("/pdf-to-excel/", "pdf2excel", "PDF to Excel", "Convert from PDF"),
    ("/pdf-to-pdfa/", "pdfa", "PDF to PDF/A", "Convert from PDF"),
    ("/rotate-pdf/", "rotate", "Rotate PDF", "Edit PDF"),
    ("/page-numbers/", "numbers", "Add Page Numbers", "Edit PDF"),
    ("/watermark-pdf/", "watermark", "Watermark PDF", "Edit PDF"),
    ("/crop-pdf/", "crop", "Crop PDF", "Edit PDF"),
    ("/edit-pdf/", "edit", "Edit PDF", "Edit PDF"),
    ("/pdf-forms/", "forms", "PDF Forms", "Edit PDF"),
    ("/unlock-pdf/", "unlock", "Unlock PDF", "PDF Security"),
    ("/protect-pdf/", "protect", "Protect PDF", "PDF Security"),
    ("/sign-pdf/", "sign", "Sign PDF", "PDF Security"),
    ("/redact-pdf/", "redact", "Redact PDF", "PDF Security"),
    ("/compare-pdf/", "compare", "Compare PDF", "PDF Security"),
    ("/ai-summarizer/", "summarize", "PDF Summarizer", "PDF Intelligence"),
    ("/translate-pdf/", "translate", "Translate PDF", "PDF Intelligence"),
    ("/pdf-to-markdown/", "markdown", "PDF to Markdown", "PDF Intelligence"),
]
CATEGORIES = ["Organize PDF", "Optimize PDF", "Convert to PDF", "Convert from PDF", "Edit PDF",
              "PDF Security", "PDF Intelligence"]
MULTI_FILE = {"merge", "scan", "jpg2pdf", "compare"}
INFO = ["/about/", "/privacy/", "/security/", "/methodology/", "/terms/", "/contact/"]
GUIDES = ["/guides/how-to-compress-a-pdf/", "/guides/how-to-merge-pdf-files/", "/guides/pdf-vs-pdfa/"]
ENTERPRISE = ["/enterprise/", "/certificate-sign/", "/verify-signature/"]
NO_REFERRER = {"/sign-pdf/", "/enterprise/", "/certificate-sign/", "/verify-signature/"}
# Every templated page: (address path, file in the tree).
TEMPLATED = ([("/", "index.html")] + [(p, p[1:] + "index.html") for p, _, _, _ in TOOLS]
             + [(p, p[1:] + "index.html") for p in INFO + GUIDES + ENTERPRISE] + [("/404/", "404.html")])
ALL_PAGES = sorted([f for _, f in TEMPLATED] + ["desktop/index.html"])

# Links that pages may make to files the tree does not hold (yet).
ALLOWED_MISSING = {"/downloads/Vellumo-Desktop-Windows-x64.zip", "/downloads/Vellumo-Desktop-Windows-ARM64.zip",
                   "/assets/js/tool-studio-v4.js", "/assets/js/enterprise-v4.js"}

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent = tag, dict(attrs), parent
        self.children = []   # Nodes and text strings

    def classes(self):
        return (self.attrs.get("class") or "").split()

    def text(self):
        return "".join(c if isinstance(c, str) else c.text() for c in self.children)

    def clean(self):
        return " ".join(self.text().split())

    def elements(self):
        for c in self.children:
            if isinstance(c, Node):
                yield c
                yield from c.elements()

    def find(self, tag=None, cls=None, **attrs):
        return [e for e in self.elements() if (tag is None or e.tag == tag)
                and (cls is None or cls in e.classes())
                and all(e.attrs.get(k.rstrip("_")) == v for k, v in attrs.items())]

    def one(self, tag=None, cls=None, **attrs):
        found = self.find(tag, cls, **attrs)
        if len(found) != 1:
            raise AssertionError("expected one <%s class=%s %s>, found %d" % (tag, cls, attrs, len(found)))
        return found[0]


class TreeBuilder(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node("#document", [], None)
        self.current = self.root

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.current)
        self.current.children.append(node)
        if tag not in VOID:
            self.current = node

    def handle_startendtag(self, tag, attrs):
        self.current.children.append(Node(tag, attrs, self.current))

    def handle_endtag(self, tag):
        node = self.current
        while node is not self.root and node.tag != tag:
            node = node.parent
        if node is not self.root:
            self.current = node.parent

    def handle_data(self, data):
        self.current.children.append(data)


def parse(data):
    builder = TreeBuilder()
    builder.feed(data.decode("utf-8") if isinstance(data, bytes) else data)
    builder.close()
    return builder.root


def runGenerator(out, *extra):
    return subprocess.run([sys.executable, GENERATOR, "--out", out] + list(extra),
                          capture_output=True, text=True)


_TMP = None
TREE = os.environ.get("VELLUMO_SITE_TREE")


def setUpModule():
    global TREE, _TMP
    if TREE:
        return
    _TMP = tempfile.mkdtemp(prefix="vellumo-site-")
    TREE = os.path.join(_TMP, "tree")
    run = runGenerator(TREE, "--origin", ORIGIN)
    if run.returncode != 0:
        raise RuntimeError("generator failed:\n" + run.stderr)


def tearDownModule():
    if _TMP:
        shutil.rmtree(_TMP, ignore_errors=True)


_cache = {}


def read(rel):
    with open(os.path.join(TREE, rel), "rb") as f:
        return f.read()


def page(rel):
    if rel not in _cache:
        _cache[rel] = parse(read(rel))
    return _cache[rel]


def catalogue():
    with open(os.path.join(REPO, "site", "catalogue", "tools.json"), encoding="utf-8") as f:
        return {t["page"]: t for t in json.load(f)}


def headSignature(doc):
    """The head as a list of short descriptors, in document order."""
    head = doc.one("head")
    out = []
    for e in head.elements():
        a = e.attrs
        if e.tag == "meta":
            if "charset" in a:
                out.append("charset=" + a["charset"])
            else:
                out.append((a.get("name") or a.get("property")) + "")
        elif e.tag == "title":
            out.append("title")
        elif e.tag == "link":
            out.append("link:" + a.get("rel", ""))
        elif e.tag == "script":
            out.append("script:" + a.get("type", ""))
        else:
            out.append(e.tag)
    return out


def ldGraph(doc):
    blocks = doc.find("script", type_="application/ld+json")
    if not blocks:
        return None
    assert len(blocks) == 1, "more than one structured-data block"
    data = json.loads(blocks[0].text())
    assert data["@context"] == "https://schema.org"
    return data["@graph"]


def pngSize(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError("not a PNG")
    return struct.unpack(">II", data[16:24])


class Inventory(unittest.TestCase):
    def test_holds_exactly_the_48_pages(self):
        found = sorted(os.path.relpath(os.path.join(d, n), TREE).replace(os.sep, "/")
                       for d, _, names in os.walk(TREE) for n in names if n.endswith(".html"))
        self.assertEqual(found, ALL_PAGES)

    def test_shared_files_exist(self):
        for rel in ["assets/css/styles-v4.css", "assets/css/styles-v33.css", "assets/js/app-v3.js",
                    "assets/js/tool-studio-v33.js", "assets/brand/mark.svg", "assets/brand/logo.svg",
                    "assets/brand/logo-white.svg", "site.webmanifest", "robots.txt", "sitemap.xml", "ads.txt",
                    "DEPLOYMENT-V5.md", "api/README.md", "api/README-ZERO-RETENTION.md", "api/auth.php",
                    "api/db.php", "api/envelope.php", "api/mail.php", "api/health.php", "api/config.php",
                    "word-to-pdf.zip"]:
            with self.subTest(rel):
                self.assertTrue(os.path.isfile(os.path.join(TREE, rel)))
        self.assertFalse(os.path.exists(os.path.join(TREE, "downloads")))

    def test_no_placeholder_survives(self):
        for d, _, names in os.walk(TREE):
            for n in names:
                if n.endswith((".html", ".md", ".php", ".js", ".css", ".txt", ".xml", ".webmanifest")):
                    with self.subTest(n):
                        with open(os.path.join(d, n), "rb") as f:
                            data = f.read()
                        self.assertNotIn(b"{{ORIGIN}}", data)
                        self.assertNotIn(b"{{CONTACT_EMAIL}}", data)


class Head(unittest.TestCase):
    def test_every_templated_page_has_the_head_in_order(self):
        for path, rel in TEMPLATED:
            with self.subTest(path):
                doc = page(rel)
                self.assertEqual(doc.one("html").attrs.get("lang"), "en")
                structured = path == "/" or path in GUIDES or any(path == t[0] for t in TOOLS)
                expected = (["charset=utf-8", "viewport"] + (["referrer"] if path in NO_REFERRER else [])
                            + ["title", "description", "link:canonical", "robots", "og:type", "og:title",
                               "og:description", "og:url", "og:image", "twitter:card", "theme-color",
                               "link:icon", "link:apple-touch-icon", "link:manifest", "link:stylesheet"]
                            + (["script:application/ld+json"] if structured else []))
                self.assertEqual(headSignature(doc), expected)

                head = doc.one("head")
                meta = {(e.attrs.get("name") or e.attrs.get("property")): e.attrs.get("content")
                        for e in head.find("meta") if "charset" not in e.attrs}
                links = {e.attrs["rel"]: e.attrs for e in head.find("link")}
                title = head.one("title").text()
                self.assertEqual(meta["viewport"], "width=device-width,initial-scale=1")
                if path in NO_REFERRER:
                    self.assertEqual(meta["referrer"], "no-referrer")
                self.assertEqual(links["canonical"]["href"], ORIGIN + path)
                self.assertEqual(meta["robots"],
                                 "index,follow,max-image-preview:large,max-snippet:-1,max-video-preview:-1")
                self.assertEqual(meta["og:type"], "website")
                self.assertEqual(meta["og:title"], title)
                self.assertEqual(meta["og:description"], meta["description"])
                self.assertTrue(meta["description"].strip())
                self.assertEqual(meta["og:url"], ORIGIN + path)
                self.assertEqual(meta["og:image"], ORIGIN + "/assets/brand/og.png")
                self.assertEqual(meta["twitter:card"], "summary_large_image")
                self.assertEqual(meta["theme-color"], "#5B43D6")
                self.assertEqual((links["icon"]["href"], links["icon"].get("type")),
                                 ("/assets/brand/mark.svg", "image/svg+xml"))
                self.assertEqual(links["apple-touch-icon"]["href"], "/assets/brand/icon-180.png")
                self.assertEqual(links["manifest"]["href"], "/site.webmanifest")
                self.assertEqual(links["stylesheet"]["href"], STYLESHEET)

    def test_titles_are_unique(self):
        titles = [page(rel).one("title").text() for _, rel in TEMPLATED]
        self.assertEqual(len(titles), len(set(titles)))

    def test_structured_data_cannot_close_its_script(self):
        for path, rel in TEMPLATED:
            for block in page(rel).find("script", type_="application/ld+json"):
                with self.subTest(path):
                    self.assertNotIn("<", block.text())

    def test_guides_carry_an_article(self):
        for path in GUIDES:
            with self.subTest(path):
                doc = page(path[1:] + "index.html")
                (article,) = ldGraph(doc)
                title = doc.one("title").text()
                self.assertEqual(article["@type"], "Article")
                self.assertEqual(article["headline"], title[:-len(" | Vellumo")])
                self.assertEqual(article["description"], doc.one("meta", name="description").attrs["content"])
                self.assertEqual((article["datePublished"], article["dateModified"]), ("2026-08-23", "2026-08-23"))
                self.assertEqual(article["author"]["name"], "Vellumo")
                self.assertEqual(article["publisher"]["name"], "Vellumo")
                self.assertEqual(article["url"], ORIGIN + path)

    def test_scripts_at_the_end_of_the_body(self):
        for path, rel in TEMPLATED:
            with self.subTest(path):
                scripts = [(s.attrs.get("src"), s.attrs.get("type"), "defer" in s.attrs)
                           for s in page(rel).one("body").find("script")]
                expected = [] if path == "/404/" else [(APP_SCRIPT, None, True)]
                if any(path == t[0] for t in TOOLS):
                    expected.append((STUDIO_SCRIPT, "module", False))
                if path in ENTERPRISE:
                    expected.append((ENTERPRISE_SCRIPT, "module", False))
                self.assertEqual(scripts, expected)


class Template(unittest.TestCase):
    def test_header_and_footer_are_the_same_everywhere(self):
        def links(node):
            return [(a.attrs.get("href"), a.clean()) for a in node.find("a")]
        first = None
        for path, rel in TEMPLATED:
            with self.subTest(path):
                doc = page(rel)
                shape = (links(doc.one("header", cls="topbar")), links(doc.one("footer", cls="footer")))
                first = first or shape
                self.assertEqual(shape, first)

    def test_header_navigation_and_menu(self):
        header = page("index.html").one("header", cls="topbar")
        self.assertEqual(header.find("a")[0].attrs["href"], "/")
        logo = header.find("a")[0].one("img").attrs
        self.assertEqual((logo["src"], logo["alt"]), ("/assets/brand/logo.svg", "Vellumo"))
        nav = header.one("nav", cls="nav")
        mega = nav.one("div", cls="mega")
        top = [(a.attrs["href"], a.clean()) for a in nav.find("a") if not self._inside(a, mega)]
        self.assertEqual(top, [("/merge-pdf/", "Merge PDF"), ("/split-pdf/", "Split PDF"),
                               ("/compress-pdf/", "Compress PDF"), ("/pdf-to-word/", "Convert PDF"),
                               ("/#all-tools", "All PDF Tools ▾"), ("/desktop/", "Desktop"),
                               ("/enterprise/", "Enterprise")])
        self.assertIn("nav-enterprise", nav.find("a", href="/enterprise/")[0].classes())
        # The menu sits inside the element that holds "All PDF Tools", so hover and focus-within open it.
        self.assertIs(mega.parent, [a for a in nav.find("a") if a.clean() == "All PDF Tools ▾"][0].parent)
        columns = [c for c in mega.children if isinstance(c, Node)]
        self.assertEqual(len(columns), 7)
        for column, category in zip(columns, CATEGORIES):
            with self.subTest(category):
                heading = [e for e in column.elements() if e.tag != "a"][0]
                self.assertEqual(heading.clean(), category)
                self.assertEqual([(a.attrs["href"], a.clean()) for a in column.find("a")],
                                 [(p, n) for p, _, n, c in TOOLS if c == category])
        cta = [a for a in header.find("a") if a.clean() == "Free tools"]
        self.assertEqual([(a.attrs["href"], "btn" in a.classes()) for a in cta], [("/#all-tools", True)])

    @staticmethod
    def _inside(node, ancestor):
        while node is not None:
            if node is ancestor:
                return True
            node = node.parent
        return False

    def test_footer_columns(self):
        footer = page("index.html").one("footer", cls="footer")
        self.assertIn("Fast PDF tools designed for privacy and zero signup friction. Many operations run "
                      "entirely in your browser.", footer.clean())
        self.assertEqual(footer.find("img")[0].attrs.get("width"), "150")
        names = {p: n for p, _, n, _ in TOOLS}
        expected = {
            "Popular tools": [(p, names[p]) for p in ["/merge-pdf/", "/split-pdf/", "/remove-pages/",
                                                      "/extract-pages/", "/organize-pdf/", "/scan-to-pdf/"]],
            "Convert": [(p, names[p]) for p in ["/jpg-to-pdf/", "/word-to-pdf/", "/powerpoint-to-pdf/",
                                                "/excel-to-pdf/", "/html-to-pdf/", "/pdf-to-jpg/"]],
            "Company": [("/about/", "About"), ("/privacy/", "Privacy"), ("/security/", "Security"),
                        ("/enterprise/", "Enterprise"), ("/methodology/", "How tools work"), ("/terms/", "Terms"),
                        ("/contact/", "Contact")],
        }
        found = {}
        for heading in footer.find("h2"):
            found[heading.clean()] = [(a.attrs["href"], a.clean()) for a in heading.parent.find("a")]
        self.assertEqual(found, expected)


class ToolPages(unittest.TestCase):
    def test_each_tool_page(self):
        tools = catalogue()
        descriptions = set()
        for path, tool_id, name, category in TOOLS:
            with self.subTest(path):
                doc = page(path[1:] + "index.html")
                main = doc.one("main")
                title = doc.one("title").text()
                self.assertEqual(title, "Edit PDF Online — Add Text, Shapes & Images | Vellumo" if tool_id == "edit"
                                 else name + " Online — Free & Private | Vellumo")
                self.assertEqual(main.one("h1").clean(), name)
                crumb = main.one(cls="breadcrumb")
                self.assertEqual([(a.attrs["href"], a.clean()) for a in crumb.find("a")],
                                 [("/", "Home"), ("/#all-tools", category)])
                self.assertEqual(crumb.clean(), "Home / %s / %s" % (category, name))
                hero = main.one(cls="tool-hero")
                self.assertEqual(hero.one(cls="eyebrow").clean(), category)
                description = hero.one("p").clean()
                self.assertTrue(description)
                self.assertNotIn(description, descriptions)
                descriptions.add(description)
                self.assertTrue(doc.one("meta", name="description").attrs["content"].startswith(description))
                self.assertEqual(description, tools[path]["description"])

                workspace = main.one(cls="workspace")
                self.assertEqual(workspace.attrs.get("data-tool"), tool_id)
                self.assertEqual(workspace.children, [])

                self.assertEqual([h.clean() for h in main.find("h2")],
                                 ["How to " + name.lower(), "What this %s tool does" % name,
                                  "Why people search for " + name.lower(), "Related PDF tools"])
                self.assertEqual([h.clean() for h in main.find("h3")],
                                 ["Useful for real document work", "Privacy-first browser processing",
                                  "Quality and limitations", "Does Vellumo change my original file?",
                                  "Can I use this on a phone?"])
                for h in main.find("h3"):
                    nxt = [c for c in h.parent.children if isinstance(c, Node)]
                    following = nxt[nxt.index(h) + 1]
                    self.assertEqual(following.tag, "p")
                    self.assertTrue(following.clean())
                steps = [li.clean() for li in main.one("ol", cls="steps").find("li")]
                self.assertEqual(len(steps), 3)
                self.assertEqual(steps[0], "Select your files from your device." if tool_id in MULTI_FILE
                                 else "Select your file from your device.")
                self.assertEqual(steps[2], "Download the processed result when it is ready.")
                related = [a.attrs["href"] for a in main.one(cls="related").find("a")]
                self.assertEqual(related, tools[path]["related"])
                self.assertNotIn(path, related)
                for target in related:
                    self.assertTrue(os.path.isfile(os.path.join(TREE, target[1:], "index.html")), target)

                crumbs, app = ldGraph(doc)
                self.assertEqual([(i["position"], i["name"], i["item"]) for i in crumbs["itemListElement"]],
                                 [(1, "Vellumo", ORIGIN), (2, category, ORIGIN + "/#all-tools"),
                                  (3, name, ORIGIN + path)])
                self.assertEqual({k: app[k] for k in ("@type", "name", "applicationCategory", "operatingSystem",
                                                      "url", "description")},
                                 {"@type": "SoftwareApplication", "name": name + " by Vellumo",
                                  "applicationCategory": "UtilitiesApplication",
                                  "operatingSystem": "Any modern web browser", "url": ORIGIN + path,
                                  "description": description})
                self.assertEqual((app["offers"]["price"], app["offers"]["priceCurrency"]), ("0", "USD"))


class HomePage(unittest.TestCase):
    def test_hero_search_and_strips(self):
        doc = page("index.html")
        self.assertEqual(doc.one("title").text(),
                         "Free Online PDF Tools — Merge, Split, Compress & Convert | Vellumo")
        hero = doc.one("section", cls="hero")
        self.assertEqual(hero.one(cls="eyebrow").clean(), "33 free PDF tools")
        self.assertEqual(hero.one("h1").clean(), "Everyday PDF jobs, without the friction.")
        self.assertEqual([e.clean() for e in hero.elements() if "data-scroll-tools" in e.attrs],
                         ["Browse PDF tools"])
        self.assertEqual(hero.find("a", href="/merge-pdf/")[0].clean(), "Merge PDFs now")
        self.assertEqual([li.clean() for li in hero.find("li")],
                         ["✓ No account required", "✓ Browser-first processing", "✓ Mobile friendly"])
        search = doc.one("input", id="toolSearch")
        self.assertEqual((search.attrs.get("type"), search.attrs.get("placeholder"), search.attrs.get("aria-label")),
                         ("search", "Search PDF tools…", "Search PDF tools"))
        self.assertIn("Get Vellumo Desktop", [a.clean() for a in doc.one("main").find("a", href="/desktop/")])
        strip = doc.one(cls="privacy-strip")
        self.assertEqual([s.clean() for s in strip.one(cls="badges").find("span")],
                         ["⚡ Fast local processing", "🔐 No account wall", "📱 Works on phones",
                          "🧩 33 focused tools"])
        guides = [a.attrs["href"] for a in doc.find("a") if a.attrs.get("href", "").startswith("/guides/")]
        self.assertEqual(guides, GUIDES)

    def test_cards_in_categories(self):
        tools = catalogue()
        section = page("index.html").one(id="all-tools")
        self.assertEqual(section.find("h2")[0].clean(), "All PDF tools")
        headings = [(h.clean(), h.parent.one(cls="count").clean()) for h in section.find("h3")]
        counts = [sum(1 for t in TOOLS if t[3] == c) for c in CATEGORIES]
        self.assertEqual(headings, [(c, "%d tools" % n) for c, n in zip(CATEGORIES, counts)])
        cards = section.find("a", cls="tool-card")
        self.assertEqual([c.attrs["href"] for c in cards], [t[0] for t in TOOLS])
        for card, (path, _, name, _) in zip(cards, TOOLS):
            with self.subTest(path):
                self.assertEqual(card.one("strong").clean(), name)
                self.assertEqual(card.attrs["data-search"], tools[path]["search"])
                self.assertEqual(card.one(cls="tool-icon").clean(), tools[path]["icon"])
                self.assertEqual(card.one(cls="tool-desc").clean(), tools[path]["description"])

    def test_home_structured_data(self):
        org, site = ldGraph(page("index.html"))
        self.assertEqual((org["@type"], org["name"], org["url"], org["logo"]),
                         ("Organization", "Vellumo", ORIGIN, ORIGIN + "/assets/brand/mark.svg"))
        self.assertEqual((site["@type"], site["name"], site["url"], site["description"]),
                         ("WebSite", "Vellumo", ORIGIN, "Free online PDF tools for merging, splitting, compressing, "
                                                        "converting, editing and securing PDF files."))


class DesktopPage(unittest.TestCase):
    def test_untemplated_product_page(self):
        doc = page("desktop/index.html")
        self.assertEqual(doc.one("title").text(), "Vellumo Desktop — Private PDF Editor for Windows")
        self.assertEqual([l.attrs["href"] for l in doc.find("link", rel="stylesheet")],
                         ["/assets/css/styles-v4.css?v=20260829-50"])
        self.assertEqual(doc.find("script"), [])
        self.assertEqual(doc.find("link", rel="manifest") + doc.find("meta", name="robots"), [])
        hrefs = [a.attrs.get("href") for a in doc.find("a")]
        self.assertIn("/downloads/Vellumo-Desktop-Windows-x64.zip", hrefs)
        self.assertIn("/downloads/Vellumo-Desktop-Windows-ARM64.zip", hrefs)


def resolve(files, path):
    """The tree file a URL path names, or None."""
    if path.endswith("/"):
        path += "index.html"
    rel = path.lstrip("/")
    if rel in files:
        return rel
    if rel + "/index.html" in files:
        return rel + "/index.html"
    return None


class Links(unittest.TestCase):
    def test_every_internal_reference_resolves(self):
        files = {os.path.relpath(os.path.join(d, n), TREE).replace(os.sep, "/")
                 for d, _, names in os.walk(TREE) for n in names}
        for rel in ALL_PAGES:
            base = "/" + (rel[:-len("index.html")] if rel.endswith("index.html") else "")
            for e in page(rel).elements():
                for attr in ("href", "src"):
                    value = e.attrs.get(attr)
                    if value is None or re.match(r"^[a-z][a-z0-9+.-]*:", value, re.I):
                        continue   # absolute addresses and mailto:
                    parts = urlsplit(value)
                    path = parts.path or base
                    if not path.startswith("/"):
                        path = base + path
                    with self.subTest(page=rel, ref=value):
                        target = resolve(files, path)
                        if target is None:
                            self.assertIn(path, ALLOWED_MISSING, "%s names nothing in the tree" % value)
                            continue
                        if parts.fragment and target.endswith(".html"):
                            ids = {x.attrs.get("id") for x in page(target).elements()}
                            self.assertIn(parts.fragment, ids, "no element #%s on %s" % (parts.fragment, target))


class Metadata(unittest.TestCase):
    def test_sitemap_addresses_in_order(self):
        ns = {"s": "http://www.sitemaps.org/schemas/sitemap/0.9"}
        root = ET.fromstring(read("sitemap.xml"))
        self.assertEqual(root.tag, "{%s}urlset" % ns["s"])

        def field(url, name):
            node = url.find("s:" + name, ns)
            return None if node is None else node.text
        rows = [tuple(field(u, n) for n in ("loc", "lastmod", "changefreq", "priority"))
                for u in root.findall("s:url", ns)]
        expected = ([(ORIGIN + "/", "2026-08-23", "weekly", "1.0")]
                    + [(ORIGIN + p, "2026-08-23", "monthly", "0.8") for p, _, _, _ in TOOLS]
                    + [(ORIGIN + p, "2026-08-23", "monthly", "0.5") for p in INFO + GUIDES]
                    + [(ORIGIN + p, None, "monthly", "0.7") for p in ENTERPRISE]
                    + [(ORIGIN + "/desktop/", None, None, None)])
        self.assertEqual(len(rows), 47)
        self.assertEqual(rows, expected)

    def test_small_files(self):
        cases = [
            ("robots.txt", "User-agent: *\nAllow: /\nDisallow: /api/\nSitemap: %s/sitemap.xml" % ORIGIN),
            ("ads.txt", "# Add your authorized AdSense seller line after approval."),
        ]
        for rel, text in cases:
            with self.subTest(rel):
                self.assertEqual(read(rel).decode("utf-8").strip(), text)
        manifest = json.loads(read("site.webmanifest"))
        self.assertEqual(manifest, {
            "name": "Vellumo", "short_name": "Vellumo", "start_url": "/", "display": "standalone",
            "background_color": "#F6F5FB", "theme_color": "#5B43D6",
            "icons": [{"src": "/assets/brand/icon-192.png", "sizes": "192x192", "type": "image/png"},
                      {"src": "/assets/brand/icon-512.png", "sizes": "512x512", "type": "image/png"}]})

    def test_png_sizes(self):
        for name, size in [("icon-32.png", (32, 32)), ("icon-180.png", (180, 180)), ("icon-192.png", (192, 192)),
                           ("icon-512.png", (512, 512)), ("og.png", (1200, 630))]:
            with self.subTest(name):
                self.assertEqual(pngSize(read("assets/brand/" + name)), size)


def lastRule(css, selector):
    """Body of the last top-level rule for exactly this selector."""
    depth, start, last = 0, 0, None
    for m in re.finditer(r"[{}]", css):
        if m.group() == "{":
            if depth == 0:
                head = css[start:m.start()]
                head = re.sub(r"/\*.*?\*/", "", head, flags=re.S).strip()
                body_start = m.end()
            depth += 1
        else:
            depth -= 1
            if depth == 0:
                if head == selector:
                    last = css[body_start:m.start()]
                start = m.end()
    return last


class Stylesheets(unittest.TestCase):
    def test_versions_and_parts(self):
        sheets = {v: read("assets/css/styles-%s.css" % v).decode("utf-8") for v in ("v4", "v33")}
        self.assertIn(".enterprise-page", sheets["v4"])
        self.assertNotIn(".enterprise-page", sheets["v33"])
        order = ["base", "home", "tool", "pages", "enterprise", "desktop", "last"]
        for version, sheet in sheets.items():
            positions = []
            for part in order:
                with open(os.path.join(REPO, "site", "styles", part + ".css"), encoding="utf-8") as f:
                    text = f.read().strip()
                with self.subTest(version=version, part=part):
                    if version == "v33" and part == "enterprise":
                        self.assertFalse(text in sheet, "styles-v33.css holds the enterprise part")
                        continue
                    self.assertTrue(text in sheet, "styles-%s.css lacks %s.css" % (version, part))
                    positions.append(sheet.index(text))
            self.assertEqual(positions, sorted(positions), "parts of %s out of order" % version)

    def test_privacy_strip_dark_band_wins(self):
        for rel in ("assets/css/styles-v4.css", "assets/css/styles-v33.css"):
            with self.subTest(rel):
                rule = lastRule(read(rel).decode("utf-8"), ".privacy-strip")
                self.assertIsNotNone(rule)
                self.assertIn("#0e2d22", rule.lower())
                self.assertIn("#e7fff5", rule.lower())

    def test_root_variables(self):
        root = lastRule(read("assets/css/styles-v4.css").decode("utf-8"), ":root") or ""
        for name, value in [("--ink", "#171624"), ("--muted", "#6e6b7e"), ("--line", "#e7e5ef"),
                            ("--brand", "#5b43d6"), ("--brand2", "#7b61ff"), ("--max", "1180px"),
                            ("--radius", "18px")]:
            with self.subTest(name):
                self.assertRegex(root, r"%s\s*:\s*%s\s*;" % (re.escape(name), re.escape(value)))


class Archive(unittest.TestCase):
    def test_earlier_build(self):
        with zipfile.ZipFile(os.path.join(TREE, "word-to-pdf.zip")) as archive:
            self.assertIsNone(archive.testzip())
            names = archive.namelist()
            self.assertEqual(names, sorted(names))
            self.assertFalse([n for n in names if n.startswith("desktop/")])
            pages = sorted(n for n in names if n.endswith(".html"))
            self.assertEqual(pages, [p for p in ALL_PAGES if p != "desktop/index.html"])
            for rel in ["assets/css/styles-v33.css", "assets/js/tool-studio-v33.js", "assets/js/app-v3.js",
                        "api/envelope.php", "sitemap.xml", "robots.txt", "assets/brand/icon-180.png"]:
                with self.subTest(rel):
                    self.assertIn(rel, names)
            self.assertNotIn("assets/css/styles-v4.css", names)
            legacy = os.path.join(REPO, "site", "legacy")
            for d, _, files in os.walk(legacy):
                for n in files:
                    rel = os.path.relpath(os.path.join(d, n), legacy).replace(os.sep, "/")
                    with self.subTest(rel):
                        self.assertIn(rel, names)
            tool = parse(archive.read("merge-pdf/index.html"))
            sheet = tool.one("link", rel="stylesheet").attrs["href"]
            self.assertTrue(sheet.startswith("/assets/css/styles-v33.css?v="), sheet)
            self.assertTrue([s for s in tool.find("script") if s.attrs.get("src", "").startswith(
                "/assets/js/tool-studio-v33.js?v=")])
            self.assertNotIn("/desktop/", [a.attrs.get("href") for a in tool.one("header").find("a")])
            home = parse(archive.read("index.html"))
            self.assertNotIn("Get Vellumo Desktop", home.clean())
            self.assertNotIn(b"/desktop/", archive.read("sitemap.xml"))


class Generator(unittest.TestCase):
    """The generator itself: reproducible output and clear failures."""

    def test_same_inputs_give_the_same_bytes(self):
        with tempfile.TemporaryDirectory() as tmp:
            trees = []
            for name in ("a", "b"):
                out = os.path.join(tmp, name)
                run = runGenerator(out, "--origin", "https://example.org")
                self.assertEqual(run.returncode, 0, run.stderr)
                files = {}
                for d, _, names in os.walk(out):
                    for n in names:
                        full = os.path.join(d, n)
                        with open(full, "rb") as f:
                            files[os.path.relpath(full, out)] = f.read()
                trees.append(files)
            self.assertEqual(sorted(trees[0]), sorted(trees[1]))
            for rel in trees[0]:
                with self.subTest(rel):
                    self.assertEqual(trees[0][rel], trees[1][rel])
            self.assertIn(b'href="https://example.org/merge-pdf/"', trees[0]["merge-pdf/index.html"])

    def test_bad_inputs_fail_with_a_message_naming_them(self):
        with tempfile.TemporaryDirectory() as tmp:
            empty = os.path.join(tmp, "empty")
            os.mkdir(empty)
            broken = os.path.join(tmp, "broken")
            shutil.copytree(os.path.join(REPO, "site", "content"), broken)
            with open(os.path.join(broken, "pages.json"), "w") as f:
                f.write('[{"path": "about/"}]')
            cases = [
                (["--content", empty], "pages.json"),
                (["--brand", empty], "mark.svg"),
                (["--content", broken], "record 0"),
                (["--origin", "vellumo.com"], "--origin"),
                (["--contact", "nobody"], "--contact"),
            ]
            for extra, needle in cases:
                with self.subTest(extra=extra):
                    out = os.path.join(tmp, "out")
                    os.makedirs(out, exist_ok=True)
                    open(os.path.join(out, "keep"), "w").close()
                    run = runGenerator(out, *extra)
                    self.assertNotEqual(run.returncode, 0)
                    self.assertIn(needle, run.stderr)
                    # A failed run leaves the previous output alone.
                    self.assertTrue(os.path.exists(os.path.join(out, "keep")))


if __name__ == "__main__":
    unittest.main()
