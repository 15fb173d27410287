#!/usr/bin/env bash
# Signs a Windows program in place (Authenticode, SHA-256, with osslsigncode) with the certificate the environment names.
#
#   HV_SIGN_PKCS12         the certificate, its chain and its private key in one PKCS#12 file (.p12, .pfx)
#   HV_SIGN_PASSWORD_FILE  a file holding that file's password (none when unset)
#   HV_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamping server, so that the signature stays valid after
#                          the certificate expires (none when unset)
# osslsigncode reads the password from its file itself: it is never on a command line.
set -euo pipefail

file=$1
: "${HV_SIGN_PKCS12:?sign.sh: HV_SIGN_PKCS12 names no certificate}"
args=(sign -pkcs12 "$HV_SIGN_PKCS12" -h sha256 -n "Hollyvane Christmas")
[ -n "${HV_SIGN_PASSWORD_FILE:-}" ] && args+=(-readpass "$HV_SIGN_PASSWORD_FILE")
[ -n "${HV_SIGN_TIMESTAMP_URL:-}" ] && args+=(-ts "$HV_SIGN_TIMESTAMP_URL")

# Signed beside the file, then put in its place: a failed signing leaves the file as it was.
signed=$(mktemp "$file.XXXXXX")
trap 'rm -f "$signed"' EXIT
rm -f "$signed"
osslsigncode "${args[@]}" -in "$file" -out "$signed" >/dev/null
chmod --reference="$file" "$signed"
mv "$signed" "$file"
