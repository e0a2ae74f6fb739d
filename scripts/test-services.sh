# Sourced by ./test: starts the services the tests need (a virtual X display and a
# PulseAudio server with two null sinks, card1 and card2, and a throw-away PostgreSQL
# cluster reached through its Unix socket) and stops them again.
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

  # The database server of the tests that put the tables on a server: its conninfo in
  # KV_TEST_PG, its folder in KV_TEST_PGDIR (scripts/test-postgres stops and starts it).
  export KV_TEST_PGDIR
  KV_TEST_PGDIR=$(mktemp -d /tmp/kv-pg.XXXXXX)
  export KV_TEST_POSTGRES_SCRIPT
  KV_TEST_POSTGRES_SCRIPT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/test-postgres"
  if KV_TEST_PG=$("$KV_TEST_POSTGRES_SCRIPT" init "$KV_TEST_PGDIR"); then
    export KV_TEST_PG
  else
    echo "warning: no PostgreSQL server could be started; the server tests will fail" >&2
  fi
  # Tests that need a service fail, rather than skip, without it under ./test.
  export KV_TEST_SERVICES=1
}

kv_stop_services() {
  for pid in "${KV_WARM_PIDS[@]:-}"; do [[ -n "$pid" ]] && kill "$pid" 2>/dev/null; done
  pactl exit >/dev/null 2>&1 || HOME="${HOME_FOR_PULSE:-$HOME}" pulseaudio -k >/dev/null 2>&1 || true
  [[ -n "${KV_XVFB_PID:-}" ]] && kill "$KV_XVFB_PID" 2>/dev/null
  wait 2>/dev/null || true
  if [[ -n "${KV_TEST_PGDIR:-}" ]]; then
    "$KV_TEST_POSTGRES_SCRIPT" stop "$KV_TEST_PGDIR" 2>/dev/null || true
    rm -rf "$KV_TEST_PGDIR"
  fi
  [[ -n "${KV_SERVICES_DIR:-}" ]] && rm -rf "$KV_SERVICES_DIR"
  return 0
}
