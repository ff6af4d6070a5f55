# The reliability checks of scripts/test, each after the normal build and
# tests: the tests under AddressSanitizer + UndefinedBehaviorSanitizer, the
# threaded tests under ThreadSanitizer, and a short run of every fuzz target.
# Each stops the script (set -e) on any finding. Needs lib/common.sh.

# format_check: every C++ file of the tree as the committed .clang-format
# writes it (clang-format 14, no file changed); names each one that is not.
format_check() {
  local files
  mapfile -t files < <(git -C "$ROOT" ls-files '*.cpp' '*.h')
  if ! (cd "$ROOT" && clang-format-14 --dry-run --Werror "${files[@]}"); then
    echo "Unformatted files above: run clang-format-14 -i on them." >&2
    return 1
  fi
}

# Every source file is named in a CMakeLists.txt of its folder or above, or
# by its folder and name (support/x.cpp) in another (the lists are explicit),
# so none is left out of the build unnoticed; a fuzz target's file is named by
# fuzz/targets.txt.
sources_check() {
  local file dir name missing=()
  while IFS= read -r file; do
    name=${file##*/}
    dir=${file%/*}
    [ "$dir" = "$file" ] && dir=.
    if [ "$dir" = fuzz ] && grep -q "^${name%_fuzz.cpp} " "$ROOT/fuzz/targets.txt"; then continue; fi
    local found=
    while :; do
      if [ -f "$ROOT/$dir/CMakeLists.txt" ] && grep -qw -- "${name//./\\.}" "$ROOT/$dir/CMakeLists.txt"; then
        found=1
        break
      fi
      [ "$dir" = . ] && break
      case $dir in */*) dir=${dir%/*} ;; *) dir=. ;; esac
    done
    if [ -z "$found" ] && [[ $file == */* ]]; then
      local parent=${file%/*}
      parent=${parent##*/}
      git -C "$ROOT" grep -qF -- "$parent/$name" -- '*CMakeLists.txt' && found=1
    fi
    [ -n "$found" ] || missing+=("$file")
  done < <(git -C "$ROOT" ls-files '*.cpp')
  if ((${#missing[@]})); then
    echo "Source files no CMakeLists.txt names (add them to their folder's list):" >&2
    printf '  %s\n' "${missing[@]}" >&2
    return 1
  fi
}

# The member style of .clang-tidy over every C++ file of the build in DIR
# (its compile_commands.json); the Win32 sources are not in a Linux build.
# The compiler's own warnings are the build's business, so -w.
naming_check() {
  local dir=$1
  local files
  mapfile -t files < <(python3 -c '
import json, sys
root = sys.argv[2] + "/"
for e in json.load(open(sys.argv[1])):
    f = e["file"]
    if f.startswith(root) and "/build" not in f[len(root):].split("/")[0]:
        print(f)' "$dir/compile_commands.json" "$ROOT" | sort -u)
  if ! printf '%s\0' "${files[@]}" | xargs -0 -P "$JOBS" -n 8 clang-tidy-14 -p "$dir" --quiet --extra-arg=-w 2>/dev/null |
    grep -E 'error:|warning:' >&2; then
    return 0
  fi
  echo "Members above break the member style of .clang-tidy (a trailing _ unless a system name)." >&2
  return 1
}

# The site's browser and Apache tests export the same fixture as its php
# test and add only chromium and Apache, so the sanitizer build leaves them out;
# so too the back-to-back publish test, whose bounded look-up loop can end
# before a sanitized export has published twice.
SANITIZER_SKIP_TESTS='^web_(browser|apache|publish)$'

# build_targets DIR TARGETS... -- CMAKE-OPTIONS...: configures DIR and builds
# only the named targets; a name the tree does not define is an error.
build_targets() {
  local dir=$1; shift
  local targets=()
  while (($#)) && [ "$1" != "--" ]; do targets+=("$1"); shift; done
  [ "${1:-}" = "--" ] && shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  local known
  known=$(cmake --build "$dir" --target help | sed -n 's/^\([A-Za-z0-9_.-]*\): .*/\1/p')
  for t in "${targets[@]}"; do
    if ! grep -qx "$t" <<<"$known"; then
      echo "The build in $dir has no target $t" >&2
      return 1
    fi
  done
  cmake --build "$dir" -j "$JOBS" --target "${targets[@]}"
}

# The GoogleTest and Qt Test programs of a configured tree.
test_targets() {
  cmake --build "$1" --target help | sed -n 's/^\([A-Za-z0-9_]*_tests\): .*/\1/p'
}

# Runs a command with address-space randomisation off where allowed: older
# sanitizer runtimes cannot map their shadow memory beside a high-entropy layout.
without_aslr() {
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    setarch "$(uname -m)" -R "$@"
  else
    "$@"
  fi
}

# Every test but the site's browser and Apache ones, built with -fsanitize=address,undefined at -O1.
# A finding aborts its test; leaks are reported when each test exits.
asan_tests() {
  local dir="$ROOT/build-asan"
  local options=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g"
    -DMARKSEND_SANITIZE=address,undefined -DMARKSEND_BUILD_WINDOW=ON -DMARKSEND_BUILD_TESTS=ON)
  cmake -S "$ROOT" -B "$dir" -G Ninja "${options[@]}" >/dev/null
  mapfile -t targets < <(test_targets "$dir")
  build_targets "$dir" "${targets[@]}" marksend-export marksend-sample -- "${options[@]}"
  mkdir -p "$dir/artifacts"
  (cd "$dir" && without_aslr env QT_QPA_PLATFORM=offscreen \
    LSAN_OPTIONS="suppressions=$ROOT/scripts/lib/lsan.supp:print_suppressions=0" \
    ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:halt_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j "$JOBS" --timeout 900 -E "$SANITIZER_SKIP_TESTS")
}

# The export worker's tests and the window's, built with -fsanitize=thread.
# Qt from Debian is not instrumented and synchronises inside itself
# (futex-based mutexes, semaphores), so races are only looked for in our own
# instrumented code (ignore_noninstrumented_modules); the window marks Qt's
# blocking hand-off for the sanitizer itself (app/window/blocking_handoff.h).
tsan_tests() {
  local dir="$ROOT/build-tsan"
  build_targets "$dir" export_tests window_tests -- -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g" -DMARKSEND_SANITIZE=thread \
    -DMARKSEND_BUILD_WINDOW=ON -DMARKSEND_BUILD_TESTS=ON
  mkdir -p "$dir/artifacts"
  (cd "$dir" && without_aslr env QT_QPA_PLATFORM=offscreen \
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1 \
    ctest --output-on-failure -j "$JOBS" --timeout 900 -L '^(export|window)$')
}

mapfile -t FUZZ_TARGETS < <(sed -n 's/^\([a-z0-9_]*\) .*/\1/p' "$ROOT/fuzz/targets.txt")

# Builds the libFuzzer targets with clang into build-fuzz and runs each for
# FUZZ_SECONDS (default 20) on the seeds in fuzz/corpus/<target>; what the
# run adds goes to build-fuzz/corpus, a failing input to build-fuzz/artifacts.
fuzz_tests() {
  local dir="$ROOT/build-fuzz" seconds=${FUZZ_SECONDS:-20}
  local targets=()
  for t in "${FUZZ_TARGETS[@]}"; do targets+=("fuzz_$t"); done
  build_targets "$dir" "${targets[@]}" -- -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DMARKSEND_FUZZ=ON \
    -DMARKSEND_SANITIZE=address,undefined -DMARKSEND_BUILD_WINDOW=OFF -DMARKSEND_BUILD_TESTS=OFF "$@"
  for t in "${FUZZ_TARGETS[@]}"; do
    mkdir -p "$dir/corpus/$t" "$dir/artifacts"
    echo "Fuzzing $t for ${seconds}s"
    if ! without_aslr "$dir/bin/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" \
        "$dir/corpus/$t" "$ROOT/fuzz/corpus/$t" >"$dir/fuzz_$t.log" 2>&1; then
      tail -n 60 "$dir/fuzz_$t.log"
      echo "fuzz_$t found a failing input (see $dir/artifacts/)" >&2
      return 1
    fi
    grep -E '^stat::number_of_executed_units' "$dir/fuzz_$t.log" || true
  done
}
