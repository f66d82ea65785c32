#!/bin/sh
# Runs a test where systemd starts a user manager (tests/schedule/UserManager.h):
# systemd --user starts only where /run/systemd/system exists. On a machine
# that was not booted with systemd (a container, CI), the test runs in a
# mount namespace of its own, in which a private tmpfs provides that folder;
# nothing outside it changes. Where that cannot be done (not root), the test
# runs as it is and skips what needs a manager.
if [ -d /run/systemd/system ] || ! unshare -m true 2>/dev/null; then
    exec "$@"
fi
exec unshare -m sh -c \
    'mkdir -p /run/systemd && mount -t tmpfs tmpfs /run/systemd && mkdir /run/systemd/system && exec "$@"' \
    sh "$@"
