#!/usr/bin/env python3
"""Writes the texts of window layouts (the attributes the kit translates:
"text" and "tooltip") as a gettext template on standard output.

    extract_layout_texts.py ROOT layout.xml...

Texts are kept exactly as written (the kit looks them up that way); only
texts in the product's own language (with Chinese characters) are taken.
A layout that is not well-formed XML fails the run with its name."""
import re
import sys
import xml.parsers.expat

TRANSLATED = ("text", "tooltip")
CHINESE = re.compile("[\u3400-\u9fff\uff00-\uffef\u3000-\u303f]")


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\t", "\\t") + '"'


def main():
    root, files = sys.argv[1].rstrip("/") + "/", sys.argv[2:]
    found = {}  # text -> locations, in the order first seen
    for path in files:
        name = path[len(root):] if path.startswith(root) else path
        parser = xml.parsers.expat.ParserCreate("UTF-8")

        def start(tag, attributes, parser=parser, name=name):
            for key in TRANSLATED:
                value = attributes.get(key, "")
                if value and CHINESE.search(value):
                    found.setdefault(value, []).append("%s:%d" % (name, parser.CurrentLineNumber))

        parser.StartElementHandler = start
        try:
            with open(path, "rb") as stream:
                parser.ParseFile(stream)
        except (OSError, xml.parsers.expat.ExpatError) as error:
            sys.exit("%s: %s" % (path, error))
    out = sys.stdout
    out.write('msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n')
    for text, where in found.items():
        out.write("\n#: %s\nmsgid %s\nmsgstr \"\"\n" % (" ".join(where), quote(text)))


if __name__ == "__main__":
    main()
