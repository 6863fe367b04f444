#!/bin/sh
# Stands in for a terminal emulator in the tests: runs what follows -e, as an emulator does,
# only without a window.
[ "$1" = "-e" ] || exit 64
shift
exec "$@"
