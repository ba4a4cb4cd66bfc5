#!/bin/sh
# Active mode behind a firewall and behind a masquerading router, against vsftpd and proftpd
# as the fixture starts them, each in network namespaces of this test's own:
#   pc (10.77.0.2) -- router (10.77.0.1 | 10.77.1.2) -- server (10.77.1.1)
# Firewall: the PC drops every connection opened to it, as Windows' firewall does to active
# mode's connect-back; the server routes back to the PC. NAT: the router masquerades the PC,
# and the server has no route to the PC's private address.
# What must hold: active mode fails at once with the connect-back failure (kind Connection,
# not transient, the mode advice), and auto fetches the file passive.
#   field_test.sh FIELD_DOWNLOAD FIXTURE WORKDIR
# Exits 77 (skipped) where namespaces or nftables cannot be used.
set -eu
probe=$1
fixture=$2
work=$3
skip() {
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" = 0 ] || skip "network namespaces need root"
command -v ip >/dev/null 2>&1 || skip "no ip (iproute2)"
command -v nft >/dev/null 2>&1 || skip "no nft (nftables; scripts/setup.sh installs it)"
tag=ar$$
pc=${tag}pc
rt=${tag}rt
srv=${tag}sv
ip netns add "$pc" 2>/dev/null || skip "network namespaces cannot be made here"
ip netns add "$rt"
ip netns add "$srv"
cleanup() {
  for kind in vsftpd proftpd; do
    [ -d "$work/$kind" ] && ip netns exec "$srv" /bin/sh "$fixture" stop "$work/$kind" >/dev/null 2>&1 || true
  done
  ip netns del "$pc" 2>/dev/null || true
  ip netns del "$rt" 2>/dev/null || true
  ip netns del "$srv" 2>/dev/null || true
}
trap cleanup EXIT
run_in() {
  ns=$1
  shift
  ip netns exec "$ns" "$@"
}
ip link add "${tag}p0" netns "$pc" type veth peer name "${tag}r0" netns "$rt"
ip link add "${tag}r1" netns "$rt" type veth peer name "${tag}s0" netns "$srv"
run_in "$pc" ip addr add 10.77.0.2/24 dev "${tag}p0"
run_in "$rt" ip addr add 10.77.0.1/24 dev "${tag}r0"
run_in "$rt" ip addr add 10.77.1.2/24 dev "${tag}r1"
run_in "$srv" ip addr add 10.77.1.1/24 dev "${tag}s0"
for ns in "$pc" "$rt" "$srv"; do run_in "$ns" ip link set lo up; done
run_in "$pc" ip link set "${tag}p0" up
run_in "$rt" ip link set "${tag}r0" up
run_in "$rt" ip link set "${tag}r1" up
run_in "$srv" ip link set "${tag}s0" up
run_in "$pc" ip route add default via 10.77.0.1
run_in "$rt" sysctl -qw net.ipv4.ip_forward=1

mkdir -p "$work"
start() {
  kind=$1
  shift
  # vsftpd-v6 is the fixture's vsftpd with active mode on; at an IPv4 address it listens there.
  case "$kind" in vsftpd) fixture_kind=vsftpd-v6 ;; *) fixture_kind=$kind ;; esac
  FIXTURE_ADDRESS=10.77.1.1 run_in "$srv" /bin/sh "$fixture" start "$work/$kind" "$fixture_kind" >/dev/null
}
start vsftpd
start proftpd
failed=0
# expect NAME KIND MODE OUTCOME_PATTERN MOST_SECONDS
expect() {
  name=$1 kind=$2 mode=$3 pattern=$4 most=$5
  case "$kind" in vsftpd) user=anonymous pass="" ;; *) user=test pass=secret ;; esac
  rm -rf "$work/pc-$kind" && mkdir -p "$work/pc-$kind"
  line=$(run_in "$pc" "$probe" 10.77.1.1 "$(cat "$work/$kind/port")" "$user" "$pass" "$mode" \
    "$work/pc-$kind\\QW47TN1234001.MZQD" 3000 2>"$work/pc-$kind.log" || true)
  took=$(echo "$line" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p')
  # A file that came is the server's byte for byte; one that did not leaves nothing behind.
  case "$line" in
  ok*) same=$(cmp -s "$work/$kind/root/QW47TN1234001.MZQD" "$work/pc-$kind/QW47TN1234001.MZQD" && echo yes || echo no) ;;
  *) same=$([ -z "$(ls -A "$work/pc-$kind")" ] && echo yes || echo no) ;;
  esac
  if [ "$same" = yes ] && echo "$line" | grep -q -- "$pattern" &&
    awk "BEGIN{exit !(${took:-999} <= $most)}"; then
    echo "ok: $name: $line"
  else
    echo "FAILED: $name (wanted /$pattern/ within $most s): $line"
    sed "s/^/  /" "$work/pc-$kind.log"
    failed=1
  fi
}
advice='stage=connection code=[0-9]* transient=0 .*mode=passive'

# Firewall: the PC drops what the server opens to it.
run_in "$srv" ip route add 10.77.0.0/24 via 10.77.1.2
run_in "$pc" nft -f - <<'NFT'
table inet autoreg_firewall {
  chain input {
    type filter hook input priority 0; policy accept;
    ct state established,related accept
    tcp flags & (syn | ack) == syn drop
  }
}
NFT
for kind in vsftpd proftpd; do
  expect "firewall, $kind, active" "$kind" active "^failed $advice" 8
  expect "firewall, $kind, auto" "$kind" auto "^ok passive=1" 15
done
run_in "$pc" nft delete table inet autoreg_firewall

# NAT: the router masquerades the PC; its private address is out of the server's reach.
run_in "$srv" ip route del 10.77.0.0/24 via 10.77.1.2
run_in "$rt" nft -f - <<NFT
table ip autoreg_nat {
  chain postrouting {
    type nat hook postrouting priority 100; policy accept;
    oifname "${tag}r1" masquerade
  }
}
NFT
for kind in vsftpd proftpd; do
  expect "NAT, $kind, active" "$kind" active "^failed $advice" 8
  expect "NAT, $kind, auto" "$kind" auto "^ok passive=1" 15
done
exit $failed
