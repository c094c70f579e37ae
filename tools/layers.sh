#!/usr/bin/env bash
# The folders depend only downward. Each folder's rank below; a library
# source (not a test) may include headers of its own folder and of folders
# with a lower rank only, never of a higher or an equal one (browser and
# finder are siblings and know nothing of each other):
#
#   platform -> kit -> foundation -> walk -> tree -> app -> browser / finder -> programs
#
# Tests (*_test.cc and the fixtures they share: *_fixture.h, test_*.h,
# *_test_files.h), bench/ and fuzz/ may include from anywhere.
# Also checks that every .cc file of a folder is named in its CMakeLists.txt,
# as the libraries list their sources: a file left out would be compiled by
# nobody, and a test left out would never run.
# Run from the repository root; prints each fault and exits 1 if there is one.
set -euo pipefail

declare -A rank=(
  [platform]=0 [kit]=1 [foundation]=2 [walk]=3 [tree]=4 [app]=5
  [browser]=6 [finder]=6 [programs]=7
)

is_test() {
  case "${1##*/}" in
    *_test.cc | *_fixture.h | test_*.h | *_test_files.h) return 0 ;;
  esac
  return 1
}

bad=0
for folder in "${!rank[@]}"; do
  for file in $(git ls-files "$folder/*.cc" "$folder/*.h" "$folder/*.cc.in"); do
    is_test "$file" && continue
    while IFS=: read -r line target; do
      [ "$target" = "$folder" ] && continue
      if [ -z "${rank[$target]+set}" ]; then
        echo "layers: $file:$line includes from $target/, which is no library folder"
        bad=1
      elif [ "${rank[$target]}" -ge "${rank[$folder]}" ]; then
        echo "layers: $file:$line includes from $target/, which is not below $folder/"
        bad=1
      fi
    done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$file" |
      sed -E 's#^([0-9]+):[^"]*"([a-z_]+)/.*#\1:\2#')
  done
  for file in $(git ls-files "$folder/*.cc"); do
    name=${file##*/}
    if ! grep -q -E "(^|[[:space:](])${name//./\\.}([[:space:])]|$)" "$folder/CMakeLists.txt"; then
      echo "layers: $file is not listed in $folder/CMakeLists.txt"
      bad=1
    fi
  done
done
exit $bad
