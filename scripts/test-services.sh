# Sourced by ./test: starts the services the tests need (a virtual X display and a
# PulseAudio server with two null sinks, card1 and card2) and stops them again.
kv_start_services() {
  KV_SERVICES_DIR=$(mktemp -d /tmp/kv-services.XXXXXX)
  export XDG_RUNTIME_DIR="$KV_SERVICES_DIR/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export HOME_FOR_PULSE="$KV_SERVICES_DIR/home"
  mkdir -p "$HOME_FOR_PULSE"

  local display=99
  while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$KV_SERVICES_DIR/xvfb.log" 2>&1 &
  KV_XVFB_PID=$!
  export KV_XDISPLAY=":$display"

  HOME="$HOME_FOR_PULSE" pulseaudio -D --exit-idle-time=-1 --system=false -n \
    --load="module-null-sink sink_name=card1 sink_properties=device.description=Card1" \
    --load="module-null-sink sink_name=card2 sink_properties=device.description=Card2" \
    --load=module-native-protocol-unix >"$KV_SERVICES_DIR/pulse.log" 2>&1 || true
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  if pactl info >/dev/null 2>&1; then
    pactl set-default-sink card1 >/dev/null 2>&1 || true
    # An idle null sink delays a new stream; a silent stream keeps each one warm.
    KV_WARM_PIDS=()
    for sink in card1 card2; do
      pacat -p -d "$sink" --raw --latency-msec=20 </dev/zero >/dev/null 2>&1 &
      KV_WARM_PIDS+=($!)
    done
    # Wait until both sinks run, then a moment more, so that the first test does not
    # meet a sink still waking up.
    for _ in $(seq 50); do
      [[ $(pactl list short sinks 2>/dev/null | grep -c RUNNING) -ge 2 ]] && break
      sleep 0.1
    done
    sleep 1
    export KV_SOUND_SERVER=1
  else
    echo "warning: no PulseAudio server could be started; sound tests will fail" >&2
    cat "$KV_SERVICES_DIR/pulse.log" >&2 || true
  fi
  for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
}

kv_stop_services() {
  for pid in "${KV_WARM_PIDS[@]:-}"; do [[ -n "$pid" ]] && kill "$pid" 2>/dev/null; done
  pactl exit >/dev/null 2>&1 || HOME="${HOME_FOR_PULSE:-$HOME}" pulseaudio -k >/dev/null 2>&1 || true
  [[ -n "${KV_XVFB_PID:-}" ]] && kill "$KV_XVFB_PID" 2>/dev/null
  wait 2>/dev/null || true
  [[ -n "${KV_SERVICES_DIR:-}" ]] && rm -rf "$KV_SERVICES_DIR"
  return 0
}
