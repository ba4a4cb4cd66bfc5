#!/usr/bin/env bash
# Signs EXE the way the release is signed (scripts/sign.sh) with a throwaway certificate, and
# checks the result: osslsigncode verifies the signature against that certificate and rejects
# it against another one, two signings give the same bytes, and the password never appears in
# what the signing prints, even when it fails. Leaves the signed copy as OUTDIR/autoreg.exe for
# the end-to-end run of the signed program.
#   sign_roundtrip.sh SOURCE_DIR EXE OUTDIR
set -euo pipefail
src=$1 exe=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
AUTOREG_SIGN_PASSWORD="pw-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
export AUTOREG_SIGN_PASSWORD SOURCE_DATE_EPOCH=1700000000
"$src/tests/signing/make_test_cert.sh" "$out" test-signer
"$src/tests/signing/make_test_cert.sh" "$out" stranger
fail=0
check() {
  if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; fail=1; fi
}
"$src/scripts/sign.sh" "$out/test-signer.pfx" "$exe" "$out/autoreg.exe" >"$out/sign-1.log" 2>&1
"$src/scripts/sign.sh" "$out/test-signer.pfx" "$exe" "$out/again.exe" >"$out/sign-2.log" 2>&1
check "signed" test -s "$out/autoreg.exe"
check "two signings are byte-identical" cmp "$out/autoreg.exe" "$out/again.exe"
verified=yes
osslsigncode verify -CAfile "$out/test-signer.pem" -in "$out/autoreg.exe" >"$out/verify.log" 2>&1 || verified=no
check "verified against the test certificate" test $verified = yes
check "a SHA-256 digest" grep -q '^Message digest algorithm *: SHA256' "$out/verify.log"
check "signed at SOURCE_DATE_EPOCH" grep -q 'Signing time: Nov 14 22:13:20 2023 GMT' "$out/verify.log"
check "rejected against another certificate" \
  bash -c '! osslsigncode verify -CAfile "$1" -in "$2" >/dev/null 2>&1' _ "$out/stranger.pem" "$out/autoreg.exe"
# A wrong password fails, and says so without repeating either password.
check "a wrong password fails" bash -c '! AUTOREG_SIGN_PASSWORD="$1-x" "$2/scripts/sign.sh" "$3" "$4" "$5" >"$6" 2>&1' _ \
  "$AUTOREG_SIGN_PASSWORD" "$src" "$out/test-signer.pfx" "$exe" "$out/wrong.exe" "$out/sign-wrong.log"
# Debian 12's own osslsigncode (2.5), where setup.sh unpacked it beside the newer one, signs
# the same way: it reads the password from a file name only.
old=/opt/osslsigncode-debian/usr/bin/osslsigncode
if [ -x "$old" ] && [ "$("$old" --version 2>&1 | head -1)" != "$(osslsigncode --version 2>&1 | head -1)" ]; then
  version=$("$old" --version 2>&1 | head -1 | sed 's/,.*//')
  OSSLSIGNCODE=$old "$src/scripts/sign.sh" "$out/test-signer.pfx" "$exe" "$out/old.exe" >"$out/sign-old.log" 2>&1 || true
  check "signed by $version, and verified" \
    bash -c 'osslsigncode verify -CAfile "$1" -in "$2" >"$3" 2>&1' _ "$out/test-signer.pem" "$out/old.exe" "$out/verify-old.log"
else
  echo "skip signing with an older osslsigncode: none unpacked in ${old%/usr/bin/*} (setup.sh does it on Debian 12)"
fi
check "no password in any output" bash -c '! grep -rqF -- "$1" "$2"/*.log' _ "$AUTOREG_SIGN_PASSWORD" "$out"
exit $fail
