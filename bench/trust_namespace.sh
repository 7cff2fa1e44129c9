#!/bin/sh
# Runs a command that trusts the system's CA store plus one more CA, without touching the
# system: in a private mount namespace, a copy of /etc/ssl/certs is mounted over it, whose
# bundle ca-certificates.crt has the CA appended and whose hashed view has the CA and its
# `openssl x509 -hash` link. The command runs without SSL_CERT_FILE, SSL_CERT_DIR and
# CURL_CA_BUNDLE, so each client finds its trust store where it looks by default.
#
#   trust_namespace.sh CA.pem WORKDIR COMMAND [ARGS...]
#
# WORKDIR/certs receives the copy, which is what /etc/ssl/certs shows. Two other layouts of
# it, both with the CA, are made for the command to mount over /etc/ssl/certs in turn (it runs
# as root in the namespace; `umount /etc/ssl/certs` brings back the first):
#   WORKDIR/certs-bundle-only    the bundle ca-certificates.crt alone, no hashed names: a
#                                system whose clients fall back to the bundle
#   WORKDIR/certs-hashed-only    the hashed view without ca-certificates.crt
# Needs root (or CAP_SYS_ADMIN) for unshare and mount.
set -eu

if [ $# -lt 3 ]; then
  echo "usage: $0 CA.pem WORKDIR COMMAND [ARGS...]" >&2
  exit 2
fi
ca=$(realpath "$1")
work=$(realpath "$2")
shift 2

# Outside the namespace: enter a new one whose mounts never propagate back, and come back here.
if [ "${PICLINK_IN_TRUST_NAMESPACE:-}" != "$work" ]; then
  exec unshare --mount --propagation private -- \
    env PICLINK_IN_TRUST_NAMESPACE="$work" "$0" "$ca" "$work" "$@"
fi

store="$work/certs"
rm -rf "$store"
mkdir -p "$store"
cp -a /etc/ssl/certs/. "$store/"
# The bundle may be a link into the real directory: write a file of our own in its place.
rm -f "$store/ca-certificates.crt"
cat /etc/ssl/certs/ca-certificates.crt "$ca" > "$store/ca-certificates.crt"
cp "$ca" "$store/piclink-bench-ca.pem"
hash=$(openssl x509 -hash -noout -in "$ca")
n=0
while [ -e "$store/$hash.$n" ] || [ -L "$store/$hash.$n" ]; do n=$((n + 1)); done
ln -s piclink-bench-ca.pem "$store/$hash.$n"
rm -rf "$store-bundle-only" "$store-hashed-only"
mkdir "$store-bundle-only"
cp "$store/ca-certificates.crt" "$store-bundle-only/"
cp -a "$store" "$store-hashed-only"
rm "$store-hashed-only/ca-certificates.crt"
mount --bind "$store" /etc/ssl/certs
unset PICLINK_IN_TRUST_NAMESPACE SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE
exec "$@"
