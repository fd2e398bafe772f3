#!/bin/sh
# wine's server for the prefix in WINEPREFIX, kept up while the programs
# run under wine:
#
#   wine_server.sh start WINE WINESERVER
#   wine_server.sh stop WINESERVER
#
# A server ends a few seconds after its last client, and a client that
# connects while it ends is itself ended with status 0 and no output: a
# case that ran nothing. So the prefix is made whole first, and the server
# wineboot leaves is let end; then one server is started that stays up
# for PERSIST seconds after its last client. That bound, and not forever,
# so that a run killed before its stop leaves nothing behind for long.
set -eu
PERSIST=120

fail() {
  echo "wine_server.sh: $*" >&2
  exit 1
}

[ -n "${WINEPREFIX:-}" ] || fail "WINEPREFIX is not set"
case ${1:-} in
start)
  [ $# -eq 3 ] || fail "usage: wine_server.sh start WINE WINESERVER"
  # A server that a run stopped before its end left, which would hold
  # the wait below for its whole PERSIST.
  "$3" -k 2>/dev/null || true
  "$3" -w || fail "the server a run left did not end"
  # wineboot's own lines (a 32-bit part it lacks) only where it fails.
  said=$("$2" wineboot --init 2>&1) || fail "wineboot could not make the prefix $WINEPREFIX: $said"
  "$3" -w || fail "wineboot's server did not end"
  # Its streams elsewhere, or whoever reads the script's output would wait
  # for the server to end.
  "$3" -p"$PERSIST" </dev/null >/dev/null 2>&1 || fail "the server could not start"
  # Wine's own services start with the server's first client and keep its
  # standard error: started here, they hold no case's.
  "$2" wineboot </dev/null >/dev/null 2>&1 || fail "wineboot did not start wine's services"
  ;;
stop)
  [ $# -eq 2 ] || fail "usage: wine_server.sh stop WINESERVER"
  "$2" -k 2>/dev/null || true
  "$2" -w || fail "the server did not end"
  ;;
*)
  fail "usage: wine_server.sh start WINE WINESERVER | stop WINESERVER"
  ;;
esac
