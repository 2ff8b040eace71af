#!/usr/bin/env bash
# Checks that every folder includes only from itself and the folders below it:
#
#   support                      plain C++: descriptors, whole-file I/O, moves, processes, log
#   platform/{com,id3tags,word}  stand-ins on top of support
#   platform/{shell,host}        stand-ins on top of the ones above
#   engine                       the renaming engine
#   engine/readers               its readers that need libraries beyond Qt Core (loaded as modules)
#   cli, shellext, desktop/ribbon
#   desktop                      the desktop program (which carries the engine's readers linked in)
#   tools, tests, bench          anything
#
# A quoted include names a header by its path from the source root or from a layer's include/
# folder ("support/Fd.h" for support/include/support/Fd.h, "com/Menu.h"), by a path from the
# including file's folder ("../engine/X.h"), or by its file name; a file name is looked up beside
# the including file first, then in the tree. An include in angle brackets that names a header of
# the tree by its path counts as well. Files not yet added to git are checked too.
# Prints each include that reaches upward and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# The layer of a file (in REPLY): its top folder, with the platform's and the desktop's sub-folders
# kept apart where they sit at different heights.
layer_of() {
  case "$1" in
    support/*) REPLY=support ;;
    platform/com/*) REPLY=platform/com ;;
    platform/id3tags/*) REPLY=platform/id3tags ;;
    platform/word/*) REPLY=platform/word ;;
    platform/shell/*) REPLY=platform/shell ;;
    platform/host/*) REPLY=platform/host ;;
    platform/*) REPLY=platform ;;
    engine/readers/*) REPLY=engine/readers ;;
    engine/*) REPLY=engine ;;
    cli/*) REPLY=cli ;;
    shellext/*) REPLY=shellext ;;
    desktop/ribbon/*) REPLY=desktop/ribbon ;;
    desktop/*) REPLY=desktop ;;
    *) REPLY=other ;;
  esac
}

# The layers each layer may include from, besides itself.
declare -A allowed=(
  [support]=""
  [platform/com]="support"
  [platform/id3tags]="support"
  [platform/word]="support"
  [platform/shell]="support platform/id3tags platform/word"
  [platform/host]="support platform/com"
  [platform]="support"
  [engine]="support"
  [engine/readers]="support platform/id3tags platform/word platform/shell engine"
  [cli]="support engine"
  [shellext]="support platform/com"
  [desktop/ribbon]=""
  [desktop]="support platform/id3tags platform/word platform/shell engine engine/readers desktop/ribbon"
)

# `path` with its "." and ".." steps taken (in REPLY); empty when it climbs out of the tree.
normalize() {
  local -a parts=()
  local step
  IFS=/ read -r -a steps <<<"$1"
  for step in "${steps[@]}"; do
    case "$step" in
      "" | .) ;;
      ..)
        if [[ ${#parts[@]} -eq 0 ]]; then
          REPLY=""
          return
        fi
        unset 'parts[-1]'
        ;;
      *) parts+=("$step") ;;
    esac
  done
  local IFS=/
  REPLY="${parts[*]}"
}

# Every header of the tree by file name; a name held twice is looked up by its path only. A layer's
# headers for the others sit in <layer>/include/, which is a root of the paths it is included by.
declare -A header_by_name=()
declare -A include_roots=()
while IFS= read -r header; do
  [[ $header == */include/* ]] && include_roots[${header%%/include/*}/include]=1
  name=${header##*/}
  if [[ -n ${header_by_name[$name]+x} ]]; then
    header_by_name[$name]=ambiguous
  else
    header_by_name[$name]=$header
  fi
done < <(git ls-files --cached --others --exclude-standard -- '*.h' ':!tests' ':!bench' ':!tools')

status=0
while IFS= read -r line; do
  source=${line%%:*}
  directive=${line#*:}
  directive=${directive#*include}
  directive=${directive#"${directive%%[\"<]*}"}
  angled=false
  if [[ $directive == \<* ]]; then
    angled=true
    included=${directive#<}
    included=${included%%>*}
  else
    included=${directive#\"}
    included=${included%%\"*}
  fi
  layer_of "$source"
  from=$REPLY
  [[ $from == other ]] && continue
  dir=${source%/*}
  target=""
  if ! $angled && [[ -f $dir/$included ]]; then
    normalize "$dir/$included"
    target=$REPLY
  elif [[ $included == */* ]]; then
    for root in . "${!include_roots[@]}" desktop; do
      if [[ -f $root/$included ]]; then
        target=$root/$included
        target=${target#./}
        break
      fi
    done
  elif ! $angled && [[ -n ${header_by_name[$included]+x} && ${header_by_name[$included]} != ambiguous ]]; then
    target=${header_by_name[$included]}
  fi
  [[ -z $target ]] && continue  # a system or library header
  layer_of "$target"
  to=$REPLY
  [[ $to == "$from" ]] && continue
  if [[ " ${allowed[$from]} " != *" $to "* ]]; then
    echo "$source includes $target: $from may not include from $to"
    status=1
  fi
done < <(git grep --untracked -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' -- '*.h' '*.cpp' '*.c' \
  ':!tests' ':!bench' ':!tools')

if [[ $status -eq 0 ]]; then
  echo "Every folder includes only from itself and the folders below it."
fi
exit "$status"
