#!/bin/sh
# Puts a clearly labelled demo certificate into the given certs/ folder when it
# holds no certificate yet; never replaces one that is there.
#
# The demo certificate is a PKCS#12 file, demo-kwn.p12, password "demo1234",
# with a fresh self-signed key and certificate made at this moment (no key is
# kept anywhere else). Its subject carries OU=KWN so that the program offers it
# for signing; the bank accepts only the enterprise's real certificate.
set -eu
dir="$1"
mkdir -p "$dir"

for f in "$dir"/* ; do
    case "$f" in
        *.p12|*.P12|*.pfx|*.PFX) [ -e "$f" ] && exit 0 ;;
    esac
done

command -v openssl >/dev/null 2>&1 || {
    echo "demo certificate: openssl is missing, none made" >&2
    exit 0
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
umask 077

openssl req -x509 -newkey rsa:2048 -noenc -sha256 -days 730 -utf8 \
    -subj "/O=Demo Enterprise/OU=KWN/CN=汇单通演示证书 DEMO ONLY" \
    -addext "basicConstraints=critical,CA:FALSE" \
    -addext "keyUsage=critical,digitalSignature,nonRepudiation" \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
# The certificate stays readable without the password (the program lists it
# before asking); the key is encrypted with it.
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" \
    -name "汇单通演示证书 DEMO ONLY" -certpbe NONE \
    -passout pass:demo1234 -out "$work/demo-kwn.p12"

# Never replace a file that appeared meanwhile.
[ -e "$dir/demo-kwn.p12" ] && exit 0
mv "$work/demo-kwn.p12" "$dir/demo-kwn.p12"
echo "demo certificate: $dir/demo-kwn.p12 (password demo1234, for trying the program only)"
