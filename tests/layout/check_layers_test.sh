#!/usr/bin/env bash
# The layer check on a small tree of its own: an include that reaches upward is found whether it is
# written from the source root or a layer's include/ folder, from the including file's folder
# ("../"), in angle brackets, or in a file git does not know yet; includes within a layer or
# downward, and system headers, pass.
set -euo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/support/include/support" "$work/engine/include/engine" \
  "$work/platform/com/include/com"
cp "$script" "$work/scripts/"
cd "$work"
git init -q .
printf '#pragma once\n' >support/include/support/Fd.h
printf '#pragma once\n' >engine/include/engine/Rules.h
printf '#pragma once\n' >platform/com/include/com/Menu.h
printf '#include "support/Fd.h"\n#include "../support/Fd.h"\n#include <vector>\n' >engine/Ok.cpp
git add -A

expect() {  # what the check should say: "pass", or the line it should print
  local out status=0
  out=$(scripts/check-layers.sh) || status=$?
  if [[ $1 == pass ]]; then
    [[ $status -eq 0 ]] || { echo "FAIL: expected a pass, got: $out"; exit 1; }
  else
    [[ $status -eq 1 && $out == *"$1"* ]] || { echo "FAIL: expected \"$1\", got ($status): $out"; exit 1; }
  fi
}

expect pass
cases=(
  '#include "engine/Rules.h"'
  '#include "../engine/include/engine/Rules.h"'
  '#include <engine/Rules.h>'
  '  #  include "Rules.h"'
)
for directive in "${cases[@]}"; do
  printf '%s\n#include <sys/stat.h>\n' "$directive" >support/Up.cpp  # not added to git
  expect "support/Up.cpp includes engine/include/engine/Rules.h: support may not include from engine"
  git add support/Up.cpp
  expect "support/Up.cpp includes engine/include/engine/Rules.h"
  git rm -q --cached support/Up.cpp
done
# A header of another layer's include/ folder, by its path from there.
printf '#include "com/Menu.h"\n' >support/Up.cpp
expect "support/Up.cpp includes platform/com/include/com/Menu.h: support may not include from platform/com"
rm support/Up.cpp
expect pass
echo "The layer check finds every upward include it is shown."
