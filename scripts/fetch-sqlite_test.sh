#!/usr/bin/env bash
# Checks scripts/fetch-sqlite.sh offline, on small tarballs made here in the
# shape of the pinned package: it takes out exactly the two amalgamation files
# when the checksum matches, and refuses (leaving no source behind) when the
# tarball differs from the pinned checksum or lacks the files.
set -euo pipefail
script=$(cd "$(dirname "$0")" && pwd)/fetch-sqlite.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A tarball named like the package, holding the two files plus others that must stay out.
make_tarball() {  # NAME WITH_SOURCES(yes/no) MARK
  local dir=$work/src-$1
  mkdir -p "$dir/package/deps/sqlite3"
  echo "/* test sqlite3.h $3 */" > "$dir/package/deps/sqlite3/sqlite3.h"
  echo "README $3" > "$dir/package/README.md"
  echo "/* ext */" > "$dir/package/deps/sqlite3/sqlite3ext.h"
  if [[ $2 == yes ]]; then echo "/* test sqlite3.c $3 */" > "$dir/package/deps/sqlite3/sqlite3.c"; fi
  tar -czf "$work/$1" -C "$dir" package
}
checksum_for() {  # TARBALL FILE_NAME -> checksum file path
  local file=$work/$(basename "$1").sha256
  echo "$(sha256sum "$1" | cut -d' ' -f1)  $2" > "$file"
  echo "$file"
}

make_tarball good.tgz yes one
make_tarball other.tgz yes two
make_tarball hollow.tgz no three
good_sum=$(checksum_for "$work/good.tgz" pkg-1.2.3.tgz)
hollow_sum=$(checksum_for "$work/hollow.tgz" pkg-1.2.3.tgz)

# case: tarball, checksum file, expected outcome
cases=(
  "good.tgz   $good_sum   extracted"
  "other.tgz  $good_sum   refused"
  "hollow.tgz $hollow_sum refused"
)
for c in "${cases[@]}"; do
  read -r tarball sums outcome <<< "$c"
  dest=$work/dest-$tarball
  set +e
  VOSTEL_SQLITE_TARBALL=$work/$tarball VOSTEL_SQLITE_CHECKSUM=$sums "$script" "$dest" > "$work/out" 2>&1
  rc=$?
  set -e
  left=$(cd "$dest" 2>/dev/null && ls -A | sort | tr '\n' ' ' || true)
  if [[ $outcome == extracted ]]; then
    [[ $rc == 0 ]] || fail "$tarball: exit $rc: $(cat "$work/out")"
    [[ $left == "sqlite-amalgamation.sha256 sqlite3.c sqlite3.h " ]] || fail "$tarball: left '$left'"
    grep -q 'sqlite3.c one' "$dest/sqlite3.c" || fail "$tarball: sqlite3.c is not the tarball's"
  else
    [[ $rc != 0 ]] || fail "$tarball: accepted"
    [[ -z $left ]] || fail "$tarball: left '$left' after refusing"
  fi
done

# A refused tarball also takes away sources extracted earlier from another one.
dest=$work/dest-good.tgz
if VOSTEL_SQLITE_TARBALL=$work/other.tgz VOSTEL_SQLITE_CHECKSUM=$hollow_sum "$script" "$dest" > "$work/out" 2>&1; then
  fail "a changed checksum file kept the old sources"
fi
grep -q REFUSED "$work/out" || fail "the refusal does not say REFUSED: $(cat "$work/out")"
[[ ! -e $dest/sqlite3.c ]] || fail "sqlite3.c survived a refused tarball"

# The repository's own checksum file names the pinned package and a SHA-256.
grep -Eq '^[0-9a-f]{64}  better-sqlite3-[0-9.]+\.tgz$' "$(dirname "$script")/../cmake/sqlite-amalgamation.sha256" ||
  fail "cmake/sqlite-amalgamation.sha256 is not '<sha256>  better-sqlite3-<version>.tgz'"

exit $((failures > 0))
