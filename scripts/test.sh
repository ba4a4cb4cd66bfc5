#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine and runs every test: the native unit tests
# (plain and under AddressSanitizer/UBSan), the Windows-side tests and the end-to-end tests
# of the real autoreg.exe under Wine and Xvfb, and short runs of the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase says how long it took, as it ends and again in one table at the end, so a slow
# run shows where its time went.
run_start=$SECONDS
timings=()
timed() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  timings+=("$(printf '%-34s %5d s' "$name" $((SECONDS - start)))")
  echo "time: $name: $((SECONDS - start)) s"
  return $rc
}

timed "set-up" scripts/setup.sh
# The formatter's verdict first: quick, and it rewrites nothing.
format_ok=1
timed "format check" scripts/check-format.sh || format_ok=0

# Every build goes through ccache. Its cache is the caller's (CCACHE_DIR), or one in build/ that
# a fresh clone starts empty, so a first run's times are a fresh machine's. What it saves is
# the repeats: the three packagings build one commit, and two of them compile once (see below).
export CCACHE_DIR=${CCACHE_DIR:-$PWD/build/ccache} CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache

jobs=$(nproc)
build() {
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}
# The four builds at once, each into its own directory and log: one build alone leaves cores
# idle while it configures and while it links its test programs one by one. Each build's time
# is its own, from its start; they overlap.
builds() {
  local preset pids=() failed=0 i
  mkdir -p build
  for preset in "$@"; do
    (start=$SECONDS
     build "$preset" >"build/build-$preset.log" 2>&1 && rc=0 || rc=$?
     echo $((SECONDS - start)) >"build/build-$preset.time"
     exit $rc) &
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    preset=${*:i+1:1}
    if wait "${pids[$i]}"; then
      echo "build $preset: done (build/build-$preset.log)"
    else
      failed=1
      echo "build $preset: FAILED (build/build-$preset.log):"
      tail -n 40 "build/build-$preset.log"
    fi
    timings+=("$(printf '%-34s %5d s' "  build $preset" "$(cat "build/build-$preset.time")")")
  done
  return $failed
}
timed "build native, native-asan, windows, fuzz" builds native native-asan windows fuzz

. scripts/wine-env.sh
timed "Wine prefix" wine_env_start headless
trap wine_env_stop EXIT

status=0
[ "$format_ok" = 1 ] || status=1
logs=()
run_ctest() {
  local dir=$1; shift
  local log="build/$(basename "$dir")-ctest.log"
  logs+=("$log")
  ctest --test-dir "$dir" --output-on-failure "$@" 2>&1 | tee "$log" || status=1
}
timed "ctest native" run_ctest build/native -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 timed "ctest native-asan" run_ctest build/native-asan -j "$jobs"
# As many Wine tests at once as there are cores. The end-to-end tests each have a Wine session
# of their own (scripts/wine-session.sh), so they may run beside each other; more at once than
# cores starved them (every harness query starts a Wine process): a window's run that waits a
# minute for its server's RETR ran out of time at twice as many.
# AUTOREG_E2E_LOCK=FILE: the end-to-end tests' FTP servers listen on fixed loopback addresses
# (port 21), so where several trees test on one machine, this run holds that lock (flock) while
# its Wine tests run, the 32-bit exe's below included, and only then.
if [ -n "${AUTOREG_E2E_LOCK:-}" ]; then
  exec 9>>"$AUTOREG_E2E_LOCK"
  timed "waiting for $AUTOREG_E2E_LOCK" flock 9
fi
timed "ctest windows" run_ctest build/windows -j "$jobs"

# The shipped 32-bit exe end to end, where this machine can run it (scripts/i386.sh: a kernel
# that runs i386 programs, and wine32:i386, which setup.sh installs only there): the update
# and window tests against the win32 preset's autoreg.exe, in the 64-bit prefix above (WOW64)
# and in a 32-bit one. A 64-bit driver does not find a 32-bit process's windows by its image
# path, and cannot run at all in a 32-bit prefix: the driver (and the planted DLL) come from a
# 32-bit build of the tests, which builds nothing else. One line says what ran or why not.
. scripts/i386.sh
i386_start=$SECONDS
if i386_wine; then
  shipped=$PWD/build/win32/app/autoreg.exe
  e2e32=build/win32-e2e
  # The two at once, as in the Windows phase: each has a Wine session and an address of its own.
  run_ctest32() {
    local log=$1
    ctest --test-dir "$e2e32" -R '^e2e_(update|window)$' -j "$jobs" --output-on-failure 2>&1 | tee "$log"
    return "${PIPESTATUS[0]}"
  }
  if cmake --preset win32 >/dev/null && cmake --build --preset win32 -j "$jobs" &&
     cmake -S . -B "$e2e32" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-i686.cmake" \
       -DCMAKE_BUILD_TYPE=Release -DAUTOREG_E2E_EXE="$shipped" >/dev/null &&
     cmake --build "$e2e32" -j "$jobs" --target uidriver planted_version; then
    wow64=passed; win32=passed
    : >build/win32-e2e-wow64-ctest.log; : >build/win32-e2e-win32-ctest.log
    logs+=(build/win32-e2e-wow64-ctest.log build/win32-e2e-win32-ctest.log)
    run_ctest32 build/win32-e2e-wow64-ctest.log || wow64=FAILED
    # The 32-bit prefix is a session of its own; the 64-bit one is not needed after this.
    wine_env_stop
    (export WINEARCH=win32 AUTOREG_WINEPREFIX=$PWD/build/wineprefix32
     wine_env_start headless && run_ctest32 build/win32-e2e-win32-ctest.log; rc=$?; wine_env_stop; exit $rc) ||
      win32=FAILED
    [ "$wow64$win32" = passedpassed ] || status=1
    shipped_line="e2e_update and e2e_window ran against $shipped: in a 64-bit prefix (WOW64) $wow64, in a 32-bit prefix $win32"
  else
    status=1
    shipped_line="FAILED to build the win32 preset or the 32-bit driver, so nothing ran"
  fi
else
  shipped_line="32-bit runs skipped: $I386_WHY"
fi
timings+=("$(printf '%-34s %5d s' "32-bit exe end to end" $((SECONDS - i386_start)))")
[ -z "${AUTOREG_E2E_LOCK:-}" ] || { flock -u 9; exec 9>&-; }

# The short fuzz runs, beside the packagings: each run lasts a set time (libFuzzer's
# -max_total_time) however busy the machine is, so after the packagings they would add that
# time whole; beside them they take one core from the compiler meanwhile. Their output comes
# after the packagings'.
fuzz_pid=""
if [ -f scripts/fuzz.sh ]; then
  (start=$SECONDS
   scripts/fuzz.sh >build/fuzz.log 2>&1 && rc=0 || rc=$?
   echo $((SECONDS - start)) >build/fuzz.time
   exit $rc) &
  fuzz_pid=$!
fi

# Package the shipped 32-bit program from the commit, which builds it from a clean tree and
# checks it statically each time: once unsigned, as by default, and twice signed with a
# throwaway certificate made here, as a provider signs its release. The two signed zips must be
# identical (the signing time is the commit's; the signature covers the whole program, so the
# builds are identical too), osslsigncode must verify the shipped exe against that certificate
# and find no signature on the unsigned one, and the password must appear in no output.
# The two compared builds are compiled independently: the second packaging bypasses the cache
# and compiles everything itself, the third takes the objects the first compiled. So the
# comparison still catches a compiler output that differs from one compilation to the next (a
# time, a random name, a path), as well as the linker's and the zip's, at two compilations
# instead of three. The signed ones build a provider's settings in (--settings): their exe
# must carry them, inside the signature, and their zip no settings template beside it.
version=$(sed -n 's/^project(autoreg VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=dist/autoreg-$version-win32.zip msi=dist/autoreg-$version.msi
signing=build/signing
rm -rf "$signing"
sign_password="pw-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
zipped_exe() { python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read("autoreg.exe"))' "$1"; }
# The exe, the guide and the licence, and no autoreg.ini beside them to win over the built-in settings.
no_settings_template() { python3 -c 'import sys, zipfile; n = zipfile.ZipFile(sys.argv[1]).namelist(); sys.exit(len(n) != 3 or "autoreg.ini" in n)' "$1"; }
provider_settings=tests/e2e/deploy_settings.ini
package() { AUTOREG_SKIP_SETUP=1 AUTOREG_SIGN_PASSWORD=$sign_password scripts/package.sh "$@"; }
logged() { local log=$1; shift; "$@" >"$log" 2>&1; }
packagings() {
  AUTOREG_SIGN_PASSWORD=$sign_password tests/signing/make_test_cert.sh "$signing" &&
  timed "packaging 1 (unsigned)" logged build/package-1.log env AUTOREG_SKIP_SETUP=1 scripts/package.sh &&
  zipped_exe "$zip" >"$signing/unsigned.exe" &&
  ! osslsigncode verify -in "$signing/unsigned.exe" >"$signing/verify-unsigned.log" 2>&1 &&
  CCACHE_DISABLE=1 timed "packaging 2 (signed, uncached)" logged build/package-2.log package --sign "$signing/test-signer.pfx" --settings "$provider_settings" &&
  cp "$zip" build/package-2.zip && cp "$msi" build/package-2.msi &&
  timed "packaging 3 (signed again)" logged build/package-3.log package --sign "$signing/test-signer.pfx" --settings "$provider_settings" &&
  cmp build/package-2.zip "$zip" && cmp build/package-2.msi "$msi" &&
  osslsigncode verify -CAfile "$signing/test-signer.pem" -in "$msi" >"$signing/verify-msi.log" 2>&1 &&
  zipped_exe "$zip" >"$signing/autoreg.exe" &&
  grep -qF "host=127.0.0.20" "$signing/autoreg.exe" &&
  ! grep -qF "host=127.0.0.20" "$signing/unsigned.exe" &&
  no_settings_template "$zip" &&
  osslsigncode verify -CAfile "$signing/test-signer.pem" -in "$signing/autoreg.exe" >"$signing/verify.log" 2>&1 &&
  ! grep -qF -- "$sign_password" build/package-[123].log "$signing"/*.log
}
if packagings; then
  echo "release package: checked; unsigned, and signed twice identically and verified ($zip, $msi)"
else
  echo "release package: FAILED (build/package-[123].log, $signing/verify*.log)"
  cat build/package-*.log | grep -E '^(FAIL|ok|package:|sign:)' || true
  status=1
fi

if [ -n "$fuzz_pid" ]; then
  wait "$fuzz_pid" || status=1
  cat build/fuzz.log
  timings+=("$(printf '%-34s %5d s' "fuzz runs (beside the packagings)" "$(cat build/fuzz.time)")")
fi

echo "shipped 32-bit exe: $shipped_line"
echo "time per phase:"
printf '  %s\n' "${timings[@]}"
echo "time: total $((SECONDS - run_start)) s"
# One closing line for the whole run, summed over the CTest runs above.
awk '/tests passed, [0-9]+ tests failed out of/ { t += $NF; f += $4 } END { printf "%d passed, %d failed\n", t - f, f }' "${logs[@]}"
exit $status
