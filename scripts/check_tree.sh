#!/usr/bin/env bash
# Fast checks of the tree before anything is built (scripts/test.sh runs it
# first; run it by hand from anywhere in the clone):
#   1. every tracked C and C++ file is formatted as .clang-format says;
#   2. every repository path a tracked Markdown file names (in backticks or
#      as a link) exists.
# Prints each problem and exits 1 when there is one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
status=0

# 1. Format: clang-format's own report names the file and line.
if ! git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' |
  xargs -0 -r -n 100 -P "$(nproc)" clang-format --dry-run -Werror; then
  echo "check_tree: files above are not formatted: run clang-format -i on them" >&2
  status=1
fi

# 2. Paths in the documentation.
doc_check="$(
  cat <<'EOF'
import glob
import os
import re
import subprocess
import sys

root = sys.argv[1]
docs = [d for d in sys.stdin.read().split("\0") if d]
# The repository's own top-level entries (what git keeps, not build folders).
top = set(subprocess.run(["git", "-C", root, "ls-files"], capture_output=True, text=True).stdout.split("\n"))
top = {t.split("/")[0] for t in top if t}
top = {e for e in top if not e.startswith(".") or e == ".ci"}
# Include roots: "kit/UIlib.h" names kit/include/kit/UIlib.h.
include_roots = [d for d in glob.glob(os.path.join(root, "**", "include"), recursive=True)
                 if "/build" not in d[len(root):] and os.path.isdir(d)]
# Files at the top whose name alone counts as a path.
known_top = {"README.md", "HACKING.md", "NEWS", "CMakeLists.txt", ".clang-format"}
# Folders made at build or run time, named in the text but not kept in the
# repository: build folders and the installed tree, and the engine's work
# folder "update/download/" in the user's state folder.
made_prefixes = ("build/", "build-test/", "build-rel/", "build-release/", "build-fuzz/", "dist/")
made = {"update/download/"}
PATH_CHARS = re.compile(r"^[A-Za-z0-9_.\-/*]+$")


def exists(path, base):
    pattern = path.rstrip("/") or path
    for folder in (base, root):
        full = os.path.join(folder, pattern)
        if glob.glob(full):
            return True
    return any(glob.glob(os.path.join(inc, pattern)) for inc in include_roots)


def candidate(text, base):
    """The path a backticked text names in this repository, or None."""
    if not PATH_CHARS.match(text) or text.startswith(("/", "-", ".")) or "//" in text:
        return None
    first = text.split("/")[0]
    if "/" not in text:
        return text if text in known_top else None
    if text in made or text.startswith(made_prefixes):
        return None
    local = os.path.isdir(os.path.join(base, first)) and base != root
    return text if first in top or local else None


problems = []
for doc in docs:
    base = os.path.dirname(os.path.join(root, doc))
    with open(os.path.join(root, doc), encoding="utf-8") as f:
        lines = f.read().split("\n")
    fenced = False
    for number, line in enumerate(lines, 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            continue
        for target in re.findall(r"\]\(([^)\s]+)\)", line):
            if re.match(r"^[a-z]+:", target) or target.startswith("#"):
                continue
            path = target.split("#")[0]
            if path and not os.path.exists(os.path.normpath(os.path.join(base, path))):
                problems.append(f"{doc}:{number}: link to a missing path: {target}")
        for span in re.findall(r"`([^`]+)`", line):
            path = candidate(span.strip(), base)
            if path and not exists(path, base):
                problems.append(f"{doc}:{number}: names a missing path: {path}")

for problem in problems:
    print(problem, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
)"
if ! git ls-files -z -- '*.md' | python3 -c "$doc_check" "$root"; then
  echo "check_tree: Markdown files above name paths that are not in the repository" >&2
  status=1
fi

exit "$status"
