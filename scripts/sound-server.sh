#!/usr/bin/env bash
# A private PulseAudio for the tests: a null sink "speaker" as the default output and a
# source "mic" (remapped from the null sink "micsink") as the default input, fed with a
# 440 Hz sine. No system service, no hardware; works as root.
#
#   eval "$(scripts/sound-server.sh start [DIR])"   # prints the exports to use
#   scripts/sound-server.sh stop [DIR]
#   scripts/sound-server.sh socket-off|socket-on [DIR]  # the clients' socket gone, and back
#
# DIR (default /tmp/parlando-pulse) holds the socket, the PIDs and the log.
set -euo pipefail

cmd=${1:-}
dir=${2:-/tmp/parlando-pulse}
tone_hz=${PARLANDO_TEST_TONE_HZ:-440}

# Each process is started in a session of its own (setsid), so that killing its process
# group also ends both sides of a pipeline, and only this server's processes.
stop() {
  for f in "$dir"/*.pid; do
    [ -e "$f" ] || continue
    kill -- -"$(cat "$f")" 2>/dev/null || true
    rm -f "$f"
  done
}

case "$cmd" in
start)
  stop
  mkdir -p "$dir/runtime" "$dir/home"
  chmod 700 "$dir/runtime"
  cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/runtime/native
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/control
load-module module-null-sink sink_name=speaker sink_properties=device.description=Speaker
load-module module-null-sink sink_name=micsink sink_properties=device.description=MicFeed
load-module module-remap-source master=micsink.monitor source_name=mic source_properties=device.description=Microphone
set-default-sink speaker
set-default-source mic
PA
  export XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir/home" PULSE_SERVER="unix:$dir/runtime/native"
  setsid pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit=yes -n -F "$dir/server.pa" \
    --realtime=no --high-priority=no --use-pid-file=no --log-target=file:"$dir/pulse.log" \
    --system=no >/dev/null 2>&1 &
  echo $! >"$dir/pulse.pid"
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.05
  done
  pactl info >/dev/null 2>&1 || { echo "sound-server: PulseAudio did not start; see $dir/pulse.log" >&2; stop; exit 1; }
  # The feeds use a socket of their own, so that they outlast socket-off.
  export PULSE_SERVER="unix:$dir/control"
  # A stream keeps the tone in real time (the sine modules deliver bursts). Its 200 ms
  # buffer rides out a loaded machine: with 20 ms the feed underran a few times a
  # minute on 2 busy cores, and every recording then had breaks in its tone.
  setsid bash -c "sox -q -n -t raw -r 44100 -c 2 -e signed -b 16 - synth 86400 sine $tone_hz vol 0.5 |
      pacat --raw --latency-msec=200 -d micsink" >/dev/null 2>&1 &
  echo $! >"$dir/tone.pid"
  setsid pacat --raw --latency-msec=20 -d speaker </dev/zero >/dev/null 2>&1 &
  echo $! >"$dir/speaker.pid"
  echo "export XDG_RUNTIME_DIR='$dir/runtime' PULSE_SERVER='unix:$dir/runtime/native'"
  ;;
socket-off)
  # The server stays; every client of the socket is cut off, and no new one gets in.
  export PULSE_SERVER="unix:$dir/control"
  module=$(pactl list short modules | awk -v s="socket=$dir/runtime/native" '$2 == "module-native-protocol-unix" && index($0, s) {print $1}')
  [ -n "$module" ] && pactl unload-module "$module"
  ;;
socket-on)
  PULSE_SERVER="unix:$dir/control" pactl load-module module-native-protocol-unix auth-anonymous=1 \
    socket="$dir/runtime/native" >/dev/null
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop|socket-off|socket-on [DIR]" >&2
  exit 2
  ;;
esac
