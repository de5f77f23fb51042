"""Escaping helpers shared by every page writer."""

import html
import json


def esc(text):
    """Text or attribute value made safe for HTML (quotes included)."""
    return html.escape(str(text), quote=True)


def jsonLd(graph):
    """A schema.org graph as the body of a <script type="application/ld+json">.

    "<", ">" and "&" are written as JSON escapes, so no text inside the data
    (a title holding "</script>", for instance) can end the script element.
    """
    text = json.dumps({"@context": "https://schema.org", "@graph": graph},
                      ensure_ascii=False, separators=(",", ":"))
    return (text.replace("<", "\\u003c").replace(">", "\\u003e")
            .replace("&", "\\u0026").replace("\u2028", "\\u2028").replace("\u2029", "\\u2029"))
