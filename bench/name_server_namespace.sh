#!/bin/sh
# Runs a command whose name lookups go to a name server that never answers, without touching
# the system: in private network and mount namespaces, the loopback interface is brought up,
# tests/name_server.py listens on 127.0.0.1:53 in silent mode (or the mode given: refuse-aaaa
# gives every name 127.0.0.1 and refuses AAAA queries), and a resolv.conf naming it alone,
# with the given options line (say "options timeout:1 attempts:1", or nothing), is mounted
# over /etc/resolv.conf. Every client, glibc's resolver and c-ares alike, reads it.
#
#   name_server_namespace.sh [--mode MODE] WORKDIR OPTIONS COMMAND [ARGS...]
#
# WORKDIR receives the resolv.conf and the name server's record of the queries (queries.txt).
# The name server ends with the command, or after ten minutes. Needs root (or CAP_SYS_ADMIN
# and CAP_NET_ADMIN) for unshare, mount and the interface.
set -eu

mode=silent
if [ "${1:-}" = "--mode" ] && [ $# -ge 2 ]; then
  mode=$2
  shift 2
fi
if [ $# -lt 3 ]; then
  echo "usage: $0 [--mode MODE] WORKDIR OPTIONS COMMAND [ARGS...]" >&2
  exit 2
fi
work=$(realpath "$1")
options=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

# Outside the namespaces: enter new ones whose mounts never propagate back, and come back here.
if [ "${PICLINK_IN_NAME_SERVER_NAMESPACE:-}" != "$work" ]; then
  exec unshare --net --mount --propagation private -- \
    env PICLINK_IN_NAME_SERVER_NAMESPACE="$work" "$0" --mode "$mode" "$work" "$options" "$@"
fi
unset PICLINK_IN_NAME_SERVER_NAMESPACE

PATH="$PATH:/usr/sbin:/sbin" ip link set lo up
printf 'nameserver 127.0.0.1\n%s\n' "$options" >"$work/resolv.conf"
mount --bind "$work/resolv.conf" /etc/resolv.conf
rm -f "$work/queries.txt" "$work/name-server-port"
python3 "$here/../tests/name_server.py" --mode "$mode" --record "$work/queries.txt" --port 53 \
  --lifetime 600 >"$work/name-server-port" &
server=$!
tries=0
while [ ! -s "$work/name-server-port" ] && [ $tries -lt 100 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
status=0
"$@" || status=$?
kill "$server" 2>/dev/null || true
exit "$status"
