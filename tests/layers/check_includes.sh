#!/usr/bin/env bash
# Reads every project include line under src/ and tools/ against the layer
# graph below and fails on an include that reaches a layer the file's own
# layer does not build on. The build enforces the same graph through each
# library's include folder; this check also covers the files of a layer that
# no target compiles in every configuration (the Qt parts, the tests) and
# says which line breaks the rule.
#   check_includes.sh SOURCE_DIR
set -euo pipefail
root=${1:-$(dirname "$0")/../..}
cd "$root"

files=$(mktemp)
trap 'rm -f "$files"' EXIT
find src tools fuzz -type f \( -name '*.h' -o -name '*.cpp' \) -print | sort >"$files"

# One pass: the file list first (to name files outside every known layer),
# then every include line of every file as "file:number:line".
# The layers each layer may include, itself first, and what tests and test
# support (files named *_test.*, folders named testing) may include besides:
# the layers they run against. Keep in step with the target_link_libraries of
# each folder and with docs/architecture.md.
{ xargs -d '\n' grep -nH '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' <"$files" || true; } |
awk -v list="$files" '
BEGIN {
  allowed["base"] = "base"
  allowed["com"] = "com base"
  allowed["registry"] = "registry com base"
  allowed["vostel"] = "vostel com base"
  allowed["ui"] = "ui com base"
  allowed["remote"] = "remote vostel com base"
  allowed["activation"] = "activation remote registry vostel com base"
  allowed["server"] = "server registry vostel com base"
  allowed["console"] = "console ui activation vostel com base"
  allowed["tools"] = "activation remote registry vostel com base"
  # The fuzz targets feed outside input to the parsers of the layers they
  # test and link the libraries of those layers, as the tests of a layer do.
  allowed["fuzz"] = "console server remote registry vostel com base"
  extra["remote"] = "activation registry"
  extra["console"] = "server remote"
  failures = 0
  # Messages are kept per file and printed in the order of the file list.
  while ((getline file < list) > 0) {
    order[++count] = file
    layer = LayerOf(file)
    if (!(layer in allowed)) {
      unknown[file] = 1
      Report(file, file ": folder '\''" layer "'\'' is not a known layer (add it to this check)")
    }
  }
}
function Report(file, message) {
  report[file] = report[file] message "\n"
  failures++
}
function LayerOf(path,    rest) {
  if (path ~ /^tools\//) return "tools"
  if (path ~ /^fuzz\//) return "fuzz"
  rest = substr(path, 5)
  sub(/\/.*/, "", rest)
  return rest
}
{
  # file:number:line; file names hold no colon.
  first = index($0, ":"); file = substr($0, 1, first - 1); rest = substr($0, first + 1)
  second = index(rest, ":"); number = substr(rest, 1, second - 1); line = substr(rest, second + 1)
  if (file in unknown) next
  if (!match(line, /^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"/)) next
  target = substr(line, RSTART, RLENGTH)
  sub(/^[^"]*"/, "", target); sub(/"$/, "", target)
  if (target ~ /^\.\.\// || target ~ /\/\.\.\//) {
    Report(file, file ":" number ": \"" target "\" climbs out of its folder; include as \"layer/file.h\"")
    next
  }
  if (target !~ /\//) next  # a file beside the includer
  layer = LayerOf(file)
  ok = " " allowed[layer] " "
  if (file ~ /_test\./ || file ~ /\/testing\//) ok = ok extra[layer] " "
  to = target; sub(/\/.*/, "", to)
  if (index(ok, " " to " ") == 0) {
    may = ok; sub(/^ /, "", may)
    Report(file, file ":" number ": layer '\''" layer "'\'' includes \"" target "\" from layer '\''" to "'\''; it may include: " may)
  }
}
END {
  for (i = 1; i <= count; i++) if (order[i] in report) printf "%s", report[order[i]]
  if (failures) { print failures " include(s) break the layer graph"; exit 1 }
  print "every include follows the layer graph"
}'
