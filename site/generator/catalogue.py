"""The tool catalogue: one record per tool page, in the order used everywhere."""

import json
import re

from sources import InputError, readText

CATEGORIES = ["Organize PDF", "Optimize PDF", "Convert to PDF", "Convert from PDF",
              "Edit PDF", "PDF Security", "PDF Intelligence"]
PROCESSING = ("browser", "desktop-first", "desktop-only")
TEXT_FIELDS = ("category", "name", "page", "id", "icon", "search", "description", "step",
               "useful", "privacy", "quality", "original", "phone")


def loadTools(path):
    try:
        tools = json.loads(readText(path))
    except json.JSONDecodeError as e:
        raise InputError("%s: invalid JSON: %s" % (path, e))
    if not isinstance(tools, list) or not tools:
        raise InputError("%s: expected a non-empty JSON array of tools" % path)
    pages, ids = set(), set()
    lastCategory = 0
    for i, t in enumerate(tools):
        where = "%s: tool %d" % (path, i)
        if not isinstance(t, dict):
            raise InputError(where + " is not an object")
        for key in TEXT_FIELDS:
            if not isinstance(t.get(key), str) or not t[key].strip():
                raise InputError("%s: field %r missing or empty" % (where, key))
        if t["category"] not in CATEGORIES:
            raise InputError("%s: unknown category %r" % (where, t["category"]))
        # Tools of one category sit together, categories in menu order.
        position = CATEGORIES.index(t["category"])
        if position < lastCategory:
            raise InputError("%s: category %r out of order" % (where, t["category"]))
        lastCategory = position
        if not re.fullmatch(r"/[a-z0-9-]+/", t["page"]):
            raise InputError("%s: page %r must look like /name/" % (where, t["page"]))
        if t["page"] in pages or t["id"] in ids:
            raise InputError("%s: page or id listed twice" % where)
        pages.add(t["page"])
        ids.add(t["id"])
        if t.get("processing") not in PROCESSING:
            raise InputError("%s: processing must be one of %s" % (where, ", ".join(PROCESSING)))
        for key in ("multiFile", "noReferrer"):
            if not isinstance(t.get(key, False), bool):
                raise InputError("%s: %s must be true or false" % (where, key))
        if "title" in t and not isinstance(t["title"], str):
            raise InputError("%s: title must be text" % where)
    for t in tools:
        related = t.get("related")
        if not isinstance(related, list) or len(related) != 3 or any(r not in pages for r in related):
            raise InputError("%s: tool %r needs three related pages of the catalogue" % (path, t["id"]))
    if [c for c in CATEGORIES if not any(t["category"] == c for t in tools)]:
        raise InputError("%s: every category needs at least one tool" % path)
    return tools


def toolTitle(tool):
    return tool.get("title") or tool["name"] + " Online — Free & Private | Vellumo"


def toolMetaDescription(tool):
    """The card sentence first, then one honest line on where the work happens."""
    where = {
        "browser": "Free, no account needed, and your file is processed in your browser.",
        "desktop-first": "Free, no account needed; uses Vellumo Desktop on your computer when it is running, "
                         "otherwise your browser.",
        "desktop-only": "Free, no account needed; runs in Vellumo Desktop on your own computer.",
    }[tool["processing"]]
    return tool["description"] + " " + where


def byCategory(tools):
    return [(c, [t for t in tools if t["category"] == c]) for c in CATEGORIES]


def byPage(tools):
    return {t["page"]: t for t in tools}
