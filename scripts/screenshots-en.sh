#!/usr/bin/env bash
# Takes the screenshots of scripts/screenshots.sh with the product in English
# (LANG=en_US.UTF-8, which this machine need not have installed) into
# docs/screenshots/en/, with every page of the upgrade program besides.
#
#   scripts/screenshots-en.sh [--dist DIR] [--build DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
unset LUMORA_LANG LANGUAGE LC_ALL LC_MESSAGES
export LANG=en_US.UTF-8
export LUMORA_SHOTS_OUT="$root/docs/screenshots/en"
export LUMORA_TITLE_PREVIEW=Preview LUMORA_TITLE_SETTINGS=Settings LUMORA_TITLE_UPGRADE="Lumora Update"
export LUMORA_SHOTS_UPGRADE_PAGES="main checkUpgrade confirm msgBox smallTip"
exec bash "$root/scripts/screenshots.sh" "$@"
