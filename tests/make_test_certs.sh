#!/bin/sh
# Creates TLS material for piclink's tests in OUTDIR:
#   ca.pem/ca.key      test certificate authority
#   good.pem/good.key  server certificate signed by the CA
#   self.pem/self.key  self-signed server certificate
#   other.pem/other.key  server certificate signed by the CA for other.example only
#   common.pem/common.key  server certificate signed by the CA that names 127.0.0.1 in its
#                          common name alone, with no subject alternative name
# The good and self-signed certificates are for localhost (CN and DNS SAN) and IP 127.0.0.1.
# Existing files are kept, so running it again is cheap.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
out=$1
mkdir -p "$out"
cd "$out"

san="subjectAltName=DNS:localhost,IP:127.0.0.1"
server_ext="basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
$san"

# Runs openssl, showing its output only if it fails.
quiet() {
    if ! log=$(openssl "$@" 2>&1); then
        echo "$log" >&2
        exit 1
    fi
}

# Writes a new EC P-256 private key to $1.
newkey() {
    quiet genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1.tmp"
    chmod 600 "$1.tmp"
    mv "$1.tmp" "$1"
}

if [ ! -s ca.pem ] || [ ! -s ca.key ]; then
    newkey ca.key
    quiet req -x509 -new -key ca.key -sha256 -days 3650 -subj "/CN=piclink test CA" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -out ca.pem.tmp
    mv ca.pem.tmp ca.pem
    rm -f good.pem other.pem common.pem   # a new CA invalidates the old leaves
fi

# Writes $1.pem and $1.key: a server certificate signed by the CA, with extensions $2 and
# the subject $3 (by default "piclink test $1").
signed() {
    newkey "$1.key"
    quiet req -new -key "$1.key" -subj "${3:-/CN=piclink test $1}" -out "$1.csr.tmp"
    printf '%s\n' "$2" > "$1.ext.tmp"
    quiet x509 -req -in "$1.csr.tmp" -CA ca.pem -CAkey ca.key \
        -set_serial "0x$(openssl rand -hex 8)" -sha256 -days 3650 -extfile "$1.ext.tmp" \
        -out "$1.pem.tmp"
    mv "$1.pem.tmp" "$1.pem"
    rm -f "$1.csr.tmp" "$1.ext.tmp"
}

if [ ! -s good.pem ] || [ ! -s good.key ]; then
    signed good "$server_ext"
fi
if [ ! -s other.pem ] || [ ! -s other.key ]; then
    signed other "$(printf '%s\n' "$server_ext" | sed 's/^subjectAltName=.*/subjectAltName=DNS:other.example/')"
fi

if [ ! -s common.pem ] || [ ! -s common.key ]; then
    signed common "$(printf '%s\n' "$server_ext" | grep -v '^subjectAltName=')" /CN=127.0.0.1
fi

if [ ! -s self.pem ] || [ ! -s self.key ]; then
    newkey self.key
    quiet req -x509 -new -key self.key -sha256 -days 3650 -subj "/CN=localhost" \
        -addext "basicConstraints=critical,CA:FALSE" \
        -addext "keyUsage=critical,digitalSignature" \
        -addext "extendedKeyUsage=serverAuth" \
        -addext "$san" \
        -out self.pem.tmp
    mv self.pem.tmp self.pem
fi
