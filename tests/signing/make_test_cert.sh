#!/usr/bin/env bash
# A throwaway code-signing certificate for the tests, made fresh each time: self-signed, RSA
# 2048, with the code-signing extended key usage, as OUTDIR/NAME.pfx (protected by
# AUTOREG_SIGN_PASSWORD, read from the environment) and its certificate as OUTDIR/NAME.pem, the
# trust anchor that `osslsigncode verify -CAfile` checks a signature against.
#   AUTOREG_SIGN_PASSWORD=... make_test_cert.sh OUTDIR [NAME]
set -euo pipefail
out=$1 name=${2:-test-signer}
[ -n "${AUTOREG_SIGN_PASSWORD+set}" ] || { echo "make_test_cert: AUTOREG_SIGN_PASSWORD is not set" >&2; exit 2; }
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/req.cnf" <<CNF
[req]
distinguished_name = dn
prompt = no
x509_extensions = v3
[dn]
CN = autoreg test signer ($name)
O = autoreg tests
[v3]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
CNF
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -config "$tmp/req.cnf" \
  -keyout "$tmp/key.pem" -out "$out/$name.pem" 2>/dev/null
openssl pkcs12 -export -inkey "$tmp/key.pem" -in "$out/$name.pem" -out "$out/$name.pfx" \
  -passout env:AUTOREG_SIGN_PASSWORD
