#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each of them.
#   scripts/fuzz.sh                 a long run: 3,000,000 executions per target
#   scripts/fuzz.sh RUNS            RUNS executions per target (the test command uses a short run)
# Corpora grow in build-fuzz/corpus/<target>; a finding stops the run with the crashing input
# saved beside it (crash-…) and a non-zero exit.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3000000}
out=build-fuzz
mkdir -p "$out"

# Warnings are errors here as in the test command's other builds: this build only ever tests.
clang_flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
             -fno-sanitize-recover=undefined -Wall -Wextra -Werror -Isrc)
icu=(-licuuc -licui18n)

# Each target compiles only the modules it exercises, so the fuzz build stays small.
# The float sample files of wav_io/wav_file.h are left out: they write through files/.
wav_sources=(src/files/readable_file.cpp)
for source in src/wav_io/*.cpp; do [[ $source == */wav_file_* ]] || wav_sources+=("$source"); done
record_sources=(src/records/*.cpp src/base/unicode_text.cpp)

# lld links the instrumented targets faster where it is installed (a link flag only: the
# compiles would warn that it is unused).
link_flags=()
command -v ld.lld >/dev/null 2>&1 && link_flags+=(-fuse-ld=lld)

# Every source compiles on its own, all at once; each target then links its objects.
compile_target() {  # target sources...
  local target=$1 source object pids=() objects=() status=0
  shift
  mkdir -p "$out/obj/$target"
  for source in "$@"; do
    object="$out/obj/$target/$(basename "${source%.cpp}").o"
    clang++ "${clang_flags[@]}" -c "$source" -o "$object" &
    pids+=($!)
    objects+=("$object")
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  ((status == 0)) || return 1
  objects_of_target=("${objects[@]}")
}
build_target() {  # target extra-link-flags... -- sources...
  local target=$1 link=()
  shift
  while [[ "$1" != -- ]]; do link+=("$1"); shift; done
  shift
  compile_target "$target" "$@"
  clang++ "${clang_flags[@]}" "${link_flags[@]}" "${objects_of_target[@]}" "${link[@]}" -o "$out/$target"
}
build_target audio_headers_fuzz -- fuzz/audio_headers_fuzz.cpp "${wav_sources[@]}" &
audio_pid=$!
build_target record_codec_fuzz "${icu[@]}" -- fuzz/record_codec_fuzz.cpp "${record_sources[@]}" &
record_pid=$!
built=0
wait "$audio_pid" || built=1
wait "$record_pid" || built=1
((built == 0)) || { echo "The fuzz targets did not build." >&2; exit 1; }

# Seeds: a few real headers and bodies, so the fuzzer starts from valid shapes.
seed() {  # target name content
  mkdir -p "$out/corpus/$1"
  printf '%b' "$3" > "$out/corpus/$1/$2"
}
seed audio_headers_fuzz wav 'RIFF\x2c\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00data\x08\x00\x00\x00\x01\x00\x02\x00\x03\x00\x04\x00'
seed audio_headers_fuzz flac 'fLaC\x00\x00\x00\x22\x10\x00\x10\x00\x00\x00\x00\x00\x00\x00\x0a\xc4\x42\xf0\x00\x00\xac\x44\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed audio_headers_fuzz aiff 'FORM\x00\x00\x00\x2eAIFFCOMM\x00\x00\x00\x12\x00\x01\x00\x00\x00\x04\x00\x10\x40\x0e\xac\x44\x00\x00\x00\x00\x00\x00SSND\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00'
seed record_codec_fuzz samples '[{"filepath":"/a.wav","filename":"a.wav","duration":0.5,"category_heuristic":"Kick"}]'
seed record_codec_fuzz every '{"text":"t","flag":true,"small":3,"wide":18446744073709551615,"signed_number":-4,"fraction":1.5e3,"layers":[{"name":"n","gain":0.5}],"names":["a"]}'
seed record_codec_fuzz positional '["t",false,1,2,-3,0.25,[["n",null]],null,"d"]'

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
for target in audio_headers_fuzz record_codec_fuzz; do
  echo "== $target: $runs executions"
  status=0
  "$out/$target" -runs="$runs" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/" "$out/corpus/$target" >"$out/$target.log" 2>&1 || status=$?
  grep -E "^(stat::number_of_executed_units|Done)" "$out/$target.log" || true
  if [[ $status -ne 0 ]]; then
    tail -n 60 "$out/$target.log"
    exit "$status"
  fi
done
echo "Fuzzing found nothing."
