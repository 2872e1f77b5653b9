#!/usr/bin/env python3
"""Texts drawn inside pictures (the <text> elements of the art's SVG sources).

    art_texts.py extract ROOT file.svg...      template of the texts, msgctxt "picture"
    art_texts.py translate PO IN.svg OUT.svg   IN with its texts in the language of PO

Only texts in the product's own language (with Chinese characters) are taken.
A translated text is drawn in DejaVu Sans; where the translation is wider than
the original, the <text> element says the size that fits its cell with
data-fit-size="<px>" (ignored by the Chinese rendering). A text without a
translation stays as it is; a malformed file fails the run with its name."""
import re
import sys
import xml.parsers.expat

CONTEXT = "picture"
CHINESE = re.compile("[\u3400-\u9fff\uff00-\uffef\u3000-\u303f]")
TEXT = re.compile(r"(<text\b)([^>]*)>([^<]*)</text>")


def quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def unquote(lines):
    out = ""
    for line in lines:
        body = line[line.index('"') + 1 : line.rindex('"')]
        out += re.sub(r'\\(.)', lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), body)
    return out


def check_xml(path):
    try:
        with open(path, "rb") as stream:
            xml.parsers.expat.ParserCreate("UTF-8").ParseFile(stream)
    except (OSError, xml.parsers.expat.ExpatError) as error:
        sys.exit("%s: %s" % (path, error))


def extract(root, files):
    root = root.rstrip("/") + "/"
    found = {}
    for path in files:
        check_xml(path)
        name = path[len(root) :] if path.startswith(root) else path
        with open(path, encoding="utf-8") as stream:
            for number, line in enumerate(stream, 1):
                for match in TEXT.finditer(line):
                    text = match.group(3)
                    if CHINESE.search(text):
                        found.setdefault(text, []).append("%s:%d" % (name, number))
    out = sys.stdout
    out.write('msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n')
    for text, where in found.items():
        out.write('\n#: %s\nmsgctxt "%s"\nmsgid %s\nmsgstr ""\n' % (" ".join(where), CONTEXT, quote(text)))


def read_po(path):
    """The translations of the "picture" context: msgid -> msgstr."""
    entries, current, key = {}, {}, None
    with open(path, encoding="utf-8") as stream:
        lines = stream.read().split("\n") + [""]
    for line in lines:
        match = re.match(r"^(msgctxt|msgid|msgstr)\s", line)
        if match:
            key = match.group(1)
            if key in current and key != "msgstr" or (key == "msgctxt" and current):
                current = {}
            current.setdefault(key, []).append(line)
        elif line.startswith('"') and key:
            current[key].append(line)
        else:
            if current.get("msgstr") and unquote(current.get("msgctxt", ['""'])) == CONTEXT:
                value = unquote(current["msgstr"])
                if value:
                    entries[unquote(current["msgid"])] = value
            current, key = {}, None
    return entries


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def translate(po, source, target):
    check_xml(source)
    english = read_po(po)
    with open(source, encoding="utf-8") as stream:
        svg = stream.read()

    def one(match):
        head, attributes, text = match.groups()
        if not CHINESE.search(text) or text not in english:
            return match.group(0)
        fit = re.search(r'\sdata-fit-size="([0-9.]+)"', attributes)
        if fit:
            attributes = re.sub(r'\sfont-size="[^"]*"', "", attributes) + ' font-size="%s"' % fit.group(1)
        return '%s%s font-family="DejaVu Sans">%s</text>' % (head, re.sub(r'\sfont-family="[^"]*"', "", attributes),
                                                               escape(english[text]))

    with open(target, "w", encoding="utf-8") as stream:
        stream.write(TEXT.sub(one, svg))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "extract":
        extract(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 5 and sys.argv[1] == "translate":
        translate(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
