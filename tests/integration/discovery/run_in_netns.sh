#!/usr/bin/env bash
# Runs a command (a test binary) in a network and mount namespace of its own,
# so no multicast leaves the machine: loopback is up with multicast and a
# route for 224.0.0.0/4, /run is a private tmpfs (the Avahi daemon keeps its
# pid file and socket there) and a private system bus listens on it. The
# command starts the Avahi daemons and publishers it wants.
#
#   run_in_netns.sh PROGRAM [ARGUMENT...]
#
# Listing the tests of a GoogleTest binary needs none of this.
set -euo pipefail

for argument in "$@"; do
  [ "$argument" = "--gtest_list_tests" ] && exec "$@"
done

if [ "${VELLOBAR_NETNS:-}" != "1" ]; then
  exec env VELLOBAR_NETNS=1 unshare --net --mount --propagation private -- "$0" "$@"
fi

ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo

mount -t tmpfs -o mode=0755 vellobar-run /run
mkdir -p /run/dbus /run/avahi-daemon
# The host's static service files would be published too; the tests publish their own.
if [ -d /etc/avahi/services ]; then
  mount -t tmpfs -o mode=0755 vellobar-avahi-services /etc/avahi/services
fi

cat > /run/dbus/system.conf <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file=/run/dbus/system.conf --fork --print-pid=3 3>/run/dbus/pid
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket

status=0
"$@" || status=$?
kill "$(cat /run/dbus/pid)" 2>/dev/null || true
exit "$status"
