#!/bin/sh
# The local-network commands on their real addresses, with the program's own
# settings: discovery's limited broadcast 255.255.255.255 and the camera's
# setup address 192.168.100.1, port 30312. Such traffic must never leave
# this machine's network, so the test runs in a private network namespace
# holding only loopback, with the camera simulator bound on those addresses.
# Making the namespace takes root; where it is refused the test says why and
# runs the same calls on loopback instead, with the addresses given to
# halmo-invoke as settings.
#
#   lan_netns.sh <halmo-invoke> <halmo-camsim>
set -u
invoke=$1 camsim=$2

if [ "${3:-}" = --inside ]; then
  inside=1
elif why=$(unshare -n true 2>&1); then
  exec unshare -n sh "$0" "$invoke" "$camsim" --inside
else
  echo "no private network namespace can be made here (unshare -n: ${why:-refused}; it needs root):" \
    "running on loopback with the addresses as settings"
  inside=0
fi

dir=$(mktemp -d)
sims=
cleanup() {
  for pid in $sims; do kill "$pid" 2>/dev/null; done
  wait
  rm -rf "$dir"
}
trap cleanup EXIT
failed=0

# Runs halmo-invoke on the calls given as arguments, one per line, with the
# settings in $options (none inside the namespace); its answers go to
# $dir/<name>.out.
run() {
  name=$1
  shift
  mkdir -p "$dir/home"
  printf '%s\n' "$@" | env -i HOME="$dir/home" "$invoke" $options > "$dir/$name.out" 2> "$dir/$name.err"
}

expect() {  # expect <file> <wanted content>
  if [ "$(cat "$1")" != "$2" ]; then
    echo "FAILED: $1"
    echo "  got:  $(cat "$1")"
    echo "  want: $2"
    failed=1
  fi
}

# Starts a simulator with the given options and waits for it to listen.
start_sim() {
  name=$1
  shift
  "$camsim" "$@" > "$dir/$name.sim" 2>&1 &
  sims="$sims $!"
  for _ in $(seq 100); do
    grep -q '^ready ' "$dir/$name.sim" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "FAILED: the simulator $name did not start: $(cat "$dir/$name.sim")"
  exit 1
}

if [ $inside = 1 ]; then
  ip link set lo up
  # Loopback alone: neither address can be reached, no datagram leaves.
  options=
else
  # The system refuses every send to port 0.
  options="--lan-broadcast 127.0.0.1 --lan-camera 127.0.0.2 --lan-port 0"
fi
run unreachable \
  '{"cmd":"lan_find","args":{"extra":[]}}' \
  '{"cmd":"lan_find","args":{"extra":[],"net":"7"}}' \
  '{"cmd":"setup_hello"}'
expect "$dir/unreachable.out" 'err {"kind":"no_socket"}
err {"kind":"no_socket"}
err {"kind":"no_socket"}'

if [ $inside = 1 ]; then
  # The camera's setup address on loopback, and broadcasts delivered there.
  ip addr add 192.168.100.1/24 dev lo
  ip route add broadcast 255.255.255.255 dev lo table local
  start_sim broadcast --bind 0.0.0.0:30312 --uid cam-broadcast
  start_sim setup --bind 192.168.100.1:30312 --uid cam-setup
  camera=192.168.100.1
else
  start_sim broadcast --bind 127.0.0.1:0 --uid cam-broadcast
  port=$(sed -n 's/^ready .*://p' "$dir/broadcast.sim")
  start_sim setup --bind "127.0.0.2:$port" --uid cam-setup
  camera=127.0.0.2
  options="--lan-broadcast 127.0.0.1 --lan-camera $camera --lan-port $port"
fi

psk=00112233445566778899aabbccddeeffFFEEDDCCBBAA99887766554433221100
run real \
  '{"cmd":"lan_find","args":{"extra":[]}}' \
  '{"cmd":"setup_hello"}' \
  '{"cmd":"setup_scan"}' \
  '{"cmd":"setup_wifi","args":{"ssid":"Nha yen","psk":"'$psk'"}}'
found=$(sed -n 1p "$dir/real.out")
case $found in
  'ok [{"ip":"'*'","project":"trai-yen","uid":"cam-broadcast","model":"HZ-C1","name":"Camera thử","fw":"1.0.0"}]') ;;
  *) echo "FAILED: lan_find: $found"; failed=1 ;;
esac
sed -n '2,$p' "$dir/real.out" > "$dir/setup.out"
expect "$dir/setup.out" 'ok {"camera":{"ip":"'$camera'","project":"trai-yen","uid":"cam-setup","model":"HZ-C1","name":"Camera thử","fw":"1.0.0"}}
ok [{"ssid":"Nha yen","rssi":-48,"sec":"wpa","freq":2437},{"ssid":"Kho","rssi":-71,"sec":"open","freq":5180}]
ok {"ok":true,"reason":null}'
# Three bursts of one broadcast "find"; the credentials opened as sent.
expect_count() {  # expect_count <file> <pattern> <count>
  got=$(grep -c "$2" "$1")
  if [ "$got" != "$3" ]; then
    echo "FAILED: $1 holds $got lines matching $2, not $3"
    failed=1
  fi
}
expect_count "$dir/broadcast.sim" '^find ' 3
expect_count "$dir/setup.sim" '^find ' 0
expect_count "$dir/setup.sim" "^wifi .* opened {\"ssid\":\"Nha yen\",\"psk\":\"$psk\"}\$" 1

if [ $failed != 0 ]; then
  for f in "$dir"/*.sim "$dir"/*.err; do echo "== $f"; cat "$f"; done
fi
exit $failed
