#!/usr/bin/env bash
# Paging over a link with a round trip: a group of 200 through corvane-gateway behind a proxy that
# holds every byte 10 ms each way (bench/delayProxy.pl; a 20 ms round trip, an ordinary WAN link),
# and the same group on loopback. corvane-page one transaction a recipient (the default), with 32
# pagers a transaction, with the whole group in one, and with 32 a transaction pipelined; Perl's Net::SNPP one transaction a
# recipient and 32 a transaction; the desktop program with the fastest settings. Figures are
# medians of three runs in this one run, with ratios to corvane-page's default.
#   bench/linkBench.sh [BUILD_DIR] [DELAY_MS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
delay="${2:-10}"
for tool in perl sqlite3; do
    command -v "$tool" >/dev/null || { echo "linkBench: $tool is needed" >&2; exit 1; }
done
perl -MNet::SNPP -e1 2>/dev/null || { echo "linkBench: Net::SNPP is needed (apt-get install libnet-snpp-perl)" >&2; exit 1; }
work="$(mktemp -d)"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
cp "$build/bin/corvane-page" .
"$build/bin/corvane-mkcontacts" contacts.nx1 >/dev/null
sqlite3 contacts.nx1 "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 200)
    INSERT INTO contacts (name, id, serviceNumber, memberGr1) SELECT printf('Person %03d', i), 5550000 + i, 1, 1 FROM k;"
seq 5550001 5550200 > ids.txt

wait_port() {
    for _ in $(seq 100); do
        (echo >"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return
        sleep 0.05
    done
    echo "linkBench: nothing listens on port $1" >&2
    exit 1
}
gateway=7711
proxy=7712
"$build/bin/corvane-gateway" --port "$gateway" --queue-command "" --slow-send 0 >/dev/null 2>&1 &
pids+=($!)
wait_port "$gateway"
perl "$root/bench/delayProxy.pl" "$proxy" "$gateway" "$delay" >/dev/null &
pids+=($!)
wait_port "$proxy"

services() { # file, port, extra keys
    printf '[Service1]\naddress=127.0.0.1\nport=%s\n%b' "$2" "${3:-}" > "$1"
}
services link-default.ini "$proxy"
services link-32.ini "$proxy" 'pagersPerTransaction=32\n'
services link-32-pipelined.ini "$proxy" 'pagersPerTransaction=32\npipelining=1\n'
services link-200.ini "$proxy" 'pagersPerTransaction=200\n'
services loop-default.ini "$gateway"
services loop-32-pipelined.ini "$gateway" 'pagersPerTransaction=32\npipelining=1\n'

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() { # command...
    local a b
    a=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "linkBench: not everyone was paged: $*" >&2; exit 1; }
    b=$(date +%s.%N)
    awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f\n", b - a }'
}
corvane() { for _ in 1 2 3; do seconds ./corvane-page --services "$1" --group 1 "Fire drill"; done | median; }
perl_snpp() { for _ in 1 2 3; do seconds sh -c "perl '$root/bench/netSnppClient.pl' $1 'Fire drill' $2 < ids.txt"; done | median; }
desktop() {
    cp "$1" services.ini
    for _ in 1 2 3; do
        local out
        out=$("$build/bin/desktopSendBench" "$work" 1 "Fire drill" 2>/dev/null)
        case "$out" in *"200 of 200 MESSAGES SENT OK"*) ;; *) echo "linkBench: desktop: $out" >&2; exit 1 ;; esac
        awk -v ms="${out%% *}" 'BEGIN { printf "%.4f\n", ms / 1000 }'
    done | median
    rm -f services.ini
}

rtt=$(awk -v d="$delay" 'BEGIN { print 2 * d / 1000 }')
row() { # label, seconds, today's seconds
    awk -v l="$1" -v s="$2" -v t="$3" -v r="$rtt" \
        'BEGIN { printf "%-52s %7.3f s  %5.2f round trips a recipient  %6.2fx today\n", l, s, s / r / 200, t / s }'
}
echo "a group of 200 over a $(awk -v r="$rtt" 'BEGIN { print r * 1000 }') ms round trip:"
today=$(corvane link-default.ini)
row "corvane-page, one transaction a recipient (default)" "$today" "$today"
row "corvane-page, 32 pagers a transaction" "$(corvane link-32.ini)" "$today"
row "corvane-page, all 200 in one transaction" "$(corvane link-200.ini)" "$today"
pipelined=$(corvane link-32-pipelined.ini)
row "corvane-page, 32 a transaction, pipelined" "$pipelined" "$today"
row "Net::SNPP, one transaction a recipient" "$(perl_snpp "$proxy" 1)" "$today"
perl32=$(perl_snpp "$proxy" 32)
row "Net::SNPP, 32 pagers a transaction" "$perl32" "$today"
row "desktop program, 32 a transaction, pipelined" "$(desktop link-32-pipelined.ini)" "$today"
awk -v p="$pipelined" -v n="$perl32" 'BEGIN { printf "corvane-page pipelined against Net::SNPP 32 a transaction: %.1fx faster\n", n / p }'
echo "the same group on loopback:"
loop=$(corvane loop-default.ini)
row "corvane-page, one transaction a recipient (default)" "$loop" "$loop"
row "corvane-page, 32 a transaction, pipelined" "$(corvane loop-32-pipelined.ini)" "$loop"
row "desktop program, 32 a transaction, pipelined" "$(desktop loop-32-pipelined.ini)" "$loop"
