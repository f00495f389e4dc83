#!/usr/bin/env bash
# Reads every project include line under src/, tools/ and fuzz/ against the layer
# graph below and fails on an include that reaches a layer the file's own
# layer does not build on. The build enforces the same graph through each
# library's include folder; this check also covers the files of a layer that
# no target compiles in every configuration (the Qt parts, the tests) and
# says which line breaks the rule.
#   check_includes.sh SOURCE_DIR
set -euo pipefail
root=${1:-$(dirname "$0")/../..}
cd "$root"

# The layers each layer may include, itself first. Keep in step with the
# target_link_libraries of each folder and with docs/architecture.md.
declare -A allowed=(
  [base]="base"
  [com]="com base"
  [registry]="registry com base"
  [vostel]="vostel com base"
  [ui]="ui com base"
  [remote]="remote vostel com base"
  [activation]="activation remote registry vostel com base"
  [server]="server registry vostel com base"
  [console]="console ui activation vostel com base"
  [tools]="activation remote registry vostel com base"
  # The fuzz targets feed outside input to the parsers of the layers they
  # test and link those layers' libraries, as a layer's tests do.
  [fuzz]="console server remote registry vostel com base"
)
# What tests and test support (files named *_test.*, folders named testing)
# may include besides: the layers they run against.
declare -A test_extra=(
  [remote]="activation registry"
  [activation]=""
  [console]="server remote"
  [tools]=""
)

failures=0
while IFS= read -r -d '' file; do
  case $file in
    src/*) layer=${file#src/}; layer=${layer%%/*} ;;
    tools/*) layer=tools ;;
    fuzz/*) layer=fuzz ;;
  esac
  if [ -z "${allowed[$layer]+set}" ]; then
    echo "$file: folder '$layer' is not a known layer (add it to this check)"
    failures=$((failures + 1))
    continue
  fi
  ok=" ${allowed[$layer]} "
  case $file in
    *_test.*|*/testing/*) ok+="${test_extra[$layer]:-} " ;;
  esac
  while IFS= read -r line; do
    number=${line%%:*}
    target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"${line#*:}")
    [ -n "$target" ] || continue
    case $target in
      ../*|*/../*)
        echo "$file:$number: \"$target\" climbs out of its folder; include as \"layer/file.h\""
        failures=$((failures + 1)); continue ;;
      */*) ;;
      *) continue ;;  # a file beside the includer
    esac
    to=${target%%/*}
    if [[ $ok != *" $to "* ]]; then
      echo "$file:$number: layer '$layer' includes \"$target\" from layer '$to'; it may include: ${ok# }"
      failures=$((failures + 1))
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find src tools fuzz -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if ((failures)); then
  echo "$failures include(s) break the layer graph"
  exit 1
fi
echo "every include follows the layer graph"
