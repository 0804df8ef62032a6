#!/usr/bin/env bash
# What TLS costs: one page (the whole corvane-page process: start, connection, handshake, page,
# QUIT) and a group of 1,000 over one connection, each through corvane-gateway with and without
# TLS, the same run. Figures are medians of five runs, with the ratio TLS / clear text.
#   bench/tlsBench.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="$(mktemp -d)"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
cp "$build/bin/corvane-page" .
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout key.pem -out cert.pem \
    -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -days 2 2>/dev/null
chmod 600 key.pem
"$build/bin/corvane-mkcontacts" contacts.nx1 >/dev/null
sqlite3 contacts.nx1 "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1000)
    INSERT INTO contacts (name, id, serviceNumber, memberGr1) SELECT 'Person ' || i, 5550000 + i, 1, 1 FROM k;"

start_gateway() { # port, then options
    local port=$1
    shift
    "$build/bin/corvane-gateway" --port "$port" --queue-command "" --slow-send 0 "$@" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return
        sleep 0.1
    done
}
start_gateway 7701
start_gateway 7702 --tls-cert cert.pem --tls-key key.pem
printf '[Service1]\naddress=127.0.0.1\nport=7701\n' > clear.ini
printf '[Service1]\naddress=127.0.0.1\nport=7702\ntls=1\ntlsTrust=cert.pem\n' > tls.ini

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
timed() { # services file, then corvane-page's selection
    local services=$1
    shift
    for _ in 1 2 3 4 5; do
        local a b
        a=$(date +%s.%N)
        ./corvane-page --services "$services" "$@" "Bench" >/dev/null 2>&1 || { echo "not everyone was paged" >&2; exit 1; }
        b=$(date +%s.%N)
        awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f\n", b - a }'
    done | median
}
for what in "one page:--id 5551234" "group of 1,000:--group 1"; do
    label=${what%%:*}
    read -r -a selection <<<"${what#*:}"
    clear=$(timed clear.ini "${selection[@]}")
    tls=$(timed tls.ini "${selection[@]}")
    awk -v l="$label" -v c="$clear" -v t="$tls" \
        'BEGIN { printf "%-15s clear %.3f s   TLS %.3f s   TLS / clear %.2f\n", l, c, t, t / c }'
done
