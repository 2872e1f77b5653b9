#!/usr/bin/env bash
# Writes the catalogue template of every text a person sees:
#   update_pot.sh [OUT]        (default po/lumora.pot)
# Code marks its texts with _(), N_() and P_() (singular, plural, n); layouts
# hold theirs in "text" and "tooltip" attributes; pictures theirs in SVG <text>. Tests, benchmarks, fuzz
# targets, the reference server and the kit's gallery show nothing to users.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/po/lumora.pot}"
cd "$root"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

git ls-files -co --exclude-standard -- '*.cpp' '*.h' |
  grep -Ev '(^|/)(tests|bench|fuzz|gallery)/|^server/|^build' | LC_ALL=C sort >"$tmp/code.txt"
xgettext --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_ --keyword=P_:1,2 \
  --add-location=file --sort-by-file --package-name=lumora --msgid-bugs-address=lumora@localhost \
  -f "$tmp/code.txt" -o "$tmp/code.pot"
git ls-files -co --exclude-standard -- 'client/res/layouts/*.xml' 'upgrade/skin/*.xml' 'adservice/skin/*.xml' |
  LC_ALL=C sort >"$tmp/layouts.txt"
# shellcheck disable=SC2046
python3 scripts/extract_layout_texts.py "$root" $(cat "$tmp/layouts.txt") >"$tmp/layouts.pot"
# Texts drawn inside pictures, under the context "picture" (short words for small cells).
git ls-files -co --exclude-standard -- 'client/res/art/*.svg' | LC_ALL=C sort >"$tmp/art.txt"
# shellcheck disable=SC2046
python3 scripts/art_texts.py extract "$root" $(cat "$tmp/art.txt") >"$tmp/art.pot"
[ -s "$tmp/code.pot" ] || { echo "update_pot.sh: no texts found in the code" >&2; exit 1; }
msgcat --use-first --add-location=file --sort-by-file "$tmp/code.pot" "$tmp/layouts.pot" "$tmp/art.pot" |
  grep -v '^"POT-Creation-Date:' >"$tmp/lumora.pot"
mv "$tmp/lumora.pot" "$out"
