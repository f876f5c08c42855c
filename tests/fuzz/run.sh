#!/usr/bin/env bash
# Builds the pack-string fuzz target with clang's libFuzzer and runs it for a
# bounded time (KORD4_FUZZ_TIME seconds, default 60) from the seed corpus.
# Exits non-zero when the target crashes or an assertion of the harness fails;
# exits 0 with a message when clang or its fuzzer runtime is not installed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
seconds="${KORD4_FUZZ_TIME:-60}"
cxx="${KORD4_FUZZ_CXX:-clang++}"

work="$(mktemp -d "${TMPDIR:-/tmp}/kord4-fuzz.XXXXXX")"
keep_work=0
cleanup() { [ "$keep_work" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz: $cxx not found, skipped"
  exit 0
fi
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  > "$work/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer "$work/probe.cpp" -o "$work/probe" >/dev/null 2>&1; then
  echo "fuzz: $cxx has no libFuzzer runtime, skipped"
  exit 0
fi

# UBSan must stop at the first finding, or the run would report success.
"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -Wall -Wextra -I "$root/library" -I "$root/platform/real6" \
  "$here/setpack_fuzz.cpp" "$root/library/adccfg_u.cpp" "$root/library/global_u.cpp" \
  "$root/platform/real6/real6.cpp" \
  -o "$work/setpack_fuzz"

# The seeds stay untouched: libFuzzer adds what it finds to a copy.
mkdir -p "$work/corpus" "$work/artifacts"
cp "$here"/corpus/* "$work/corpus/"

status=0
"$work/setpack_fuzz" -max_total_time="$seconds" -max_len=512 -timeout=10 \
  -dict="$here/pack.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
  "$work/corpus" || status=$?

if [ "$status" -ne 0 ]; then
  keep_work=1
  echo "fuzz: SetPack target failed (exit $status); inputs kept in $work/artifacts:"
  for f in "$work"/artifacts/*; do
    [ -e "$f" ] || continue
    echo "  $f"
    od -c "$f" | head -20
  done
  exit 1
fi
echo "fuzz: SetPack target ran ${seconds} s without a finding"
