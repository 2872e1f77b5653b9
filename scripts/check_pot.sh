#!/usr/bin/env bash
# Fails when a text a person sees (in the code or a layout) is missing from
# po/lumora.pot, or when po/en.po lacks an English text or has one whose
# placeholders do not match. Fix with: cmake --build <build> --target lumora-pot
# lumora-po-update, then translate the new texts in po/en.po.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
bash scripts/update_pot.sh "$tmp/fresh.pot"
status=0
if ! msgcmp --use-untranslated po/lumora.pot "$tmp/fresh.pot" 2>"$tmp/missing"; then
  echo "check_pot.sh: texts missing from po/lumora.pot (build the target lumora-pot):" >&2
  sed 's/^/    /' "$tmp/missing" >&2
  status=1
fi
if ! msgcmp po/en.po po/lumora.pot 2>"$tmp/untranslated"; then
  echo "check_pot.sh: texts without English in po/en.po:" >&2
  sed 's/^/    /' "$tmp/untranslated" >&2
  status=1
fi
if ! msgfmt --check-format --check-header -o /dev/null po/en.po; then
  echo "check_pot.sh: po/en.po does not compile cleanly" >&2
  status=1
fi
[ $status -eq 0 ] && echo "check_pot.sh: $(grep -c '^msgid ' po/lumora.pot) texts, all in the template and in English"
exit $status
