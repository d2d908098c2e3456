#!/bin/bash
# A manual run of the real program with the Orca screen reader, not part of
# the test suite: Xvfb, a session bus of its own with the AT-SPI bus, two
# simulated scanners, Orca writing what it speaks to its debug file, and
# walk.py pressing keys through AT-SPI and printing Orca's speech per step.
#
#   apt-get install orca at-spi2-core python3-pyatspi
#   dbus-run-session -- tests/e2e/orca/run.sh [build folder]
#
# The run's folder (config, Orca's debug file) is printed at the end.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../../build}" && pwd)
root=$(mktemp -d /tmp/vellobar-orca.XXXXXX)
export HOME=$root XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data TMPDIR=$root/tmp XDG_RUNTIME_DIR=$root/run
mkdir -p "$XDG_CONFIG_HOME/de.nordquillant.vellobar" "$XDG_DATA_HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export LANG=en_US.UTF-8 LANGUAGE=en_US ORCA_RUN=$root
pids=()
cleanup() { kill "${pids[@]}" 2>/dev/null; }
trap cleanup EXIT

display=:$((300 + RANDOM % 400))
Xvfb "$display" -screen 0 1400x900x24 >/dev/null 2>&1 & pids+=($!)
export DISPLAY=$display
sleep 1

# Slow pages, so the scan's progress dialog stays long enough to be heard.
"$build/bin/escl-sim" --port 0 --slow-page 1500 >"$root/sim1" 2>/dev/null & pids+=($!)
"$build/bin/escl-sim" --port 0 --slow-page 1500 --model "Second Scanner" >"$root/sim2" 2>/dev/null & pids+=($!)
for _ in $(seq 50); do [ -s "$root/sim1" ] && [ -s "$root/sim2" ] && break; sleep 0.1; done
address() { head -1 "$1" | sed -E 's#^https?://([^/]+).*#\1#'; }
first=$(address "$root/sim1")
second=$(address "$root/sim2")
cat >"$XDG_CONFIG_HOME/de.nordquillant.vellobar/config.json" <<JSON
{"lang": "en", "manual": ["$first", "$second"], "device": "http://$first/eSCL",
 "profiles": [{"id": "p", "name": "Test Scan"}, {"id": "q", "name": "Second"}], "selected": "p"}
JSON

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & pids+=($!)
sleep 0.5
for property in IsEnabled ScreenReaderEnabled; do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:$property variant:boolean:true >/dev/null
done
orca --replace --debug-file="$root/orca-debug.txt" >"$root/orca.out" 2>&1 & pids+=($!)
sleep 4
"$build/bin/vellobar" >"$root/vellobar.out" 2>&1 & pids+=($!)
/usr/bin/python3 "$here/walk.py"
echo "run folder: $root"
