#!/bin/bash
# Agent copy-recall benchmark: the running veradon-monitor against a whole veradon-scan over the same
# files, printing for each drop how many of the copies the scan groups the agent reported (found) and
# which it never did (missed), with each missed copy's state in the agent's queue.
#
#   bench/agent-copy-recall-bench.sh [--build DIR] [--clips DIR] [--originals N] [--sources mixed|life|varied]
#       [--only warm|all|clips] [--library arrived|indexed|scanned] [--drop move|copy|folder]
#       [--load ignore|respect] [--bus none|private] [--wait SECONDS]
#
# The clips (default /tmp/veradon-agent-recall-SOURCES, kept between runs; delete the folder to make
# new ones) are N small originals (default 70) of 3 to 7 seconds in five picture sizes, a 4000-K copy
# of each (warmed and re-encoded), and about 3.8 N other copies: re-encodes, half-size copies, MPEG-4
# copies in Matroska, for every third original a copy scaled up, and for every other one a copy cut
# by two frames at its start (a set made before the cut copies has none). `mixed` sources are
# cellular automata, games of life, fractal zooms, turned and tinted test patterns, moving gradients
# and Sierpinski carpets; `life` ones are games of life with moulds of other seeds, colours and
# densities; `varied` ones, of 3 to 5 seconds in five other sizes, are fractal zooms elsewhere in the
# set, games of life with other colours, scrolling test patterns, turning test patterns, tinted
# carpets, gradients and mirrored automata, all of other seeds.
#
# Each drop runs in a home of its own (HOME and XDG_* in a temporary folder, kept for a look with
# VERADON_KEEP_BENCH_HOMES=1) with a library folder registered for the agent (veradon-scan --monitor):
#   arrived: the originals are moved into the watched library once the agent runs, and checked by it;
#   indexed: the library is registered holding the originals, without fingerprints (--precision
#            exactOnly), and the agent prepares them as it does when idle;
#   scanned: the library is scanned with the default precision before it is registered.
# Then the copies are moved (or copied, --drop copy) at once into a folder inside the library, or the
# folder holding them is moved into the library (--drop folder). Once the agent has checked them all
# (or nothing was checked for --wait seconds, default 1800), its reports (the new and the matched
# files of its incoming duplicate entries) are compared with the groups of a whole scan (--precision
# allVisual) over the originals and the copies in a container of its own. The agent ignores the
# machine's load (VERADON_IGNORE_SYSTEM_LOAD) unless --load respect, and runs without a session bus
# unless --bus private (a session bus of the home's own).
#   warm:  the N 4000-K copies dropped at once;
#   all:   the 4000-K copies and the other copies, about 4.8 N, dropped at once;
#   clips: only makes the clips.
set -euo pipefail

build=build
clips=""
originals=70
only=""
library=arrived
sources=mixed
drop=move
load=ignore
bus=none
wait_seconds=1800
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --clips) clips=$2; shift 2 ;;
    --originals) originals=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --library) library=$2; shift 2 ;;
    --sources) sources=$2; shift 2 ;;
    --drop) drop=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --bus) bus=$2; shift 2 ;;
    --wait) wait_seconds=$2; shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--clips DIR] [--originals N] [--sources mixed|life|varied] [--only warm|all|clips]" \
            "[--library arrived|indexed|scanned] [--drop move|copy|folder] [--load ignore|respect] [--bus none|private] [--wait SECONDS]" >&2
       exit 2 ;;
    esac
done
clips=${clips:-/tmp/veradon-agent-recall-$sources}
scan=$(realpath "$build/tools/veradon-scan/veradon-scan")
agent=$(realpath "$build/bin/veradon-monitor")
for program in "$scan" "$agent"; do
    [ -x "$program" ] || { echo "$program is missing: build the project first" >&2; exit 2; }
done
for tool in ffmpeg sqlite3 jq; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

# ff and gradient_colours
. "$(dirname "$0")/scan-library.sh"

# The lavfi source of original I: cellular automata, games of life, fractals, test patterns, moving
# gradients and noise, each kind with seeds, rules, colours and picture sizes of its own.
source_of() {
    local i=$1 sizes=(160x120 192x144 240x180 320x240 256x144)
    local size=${sizes[$(( i % 5 ))]}
    local colour
    colour=$(printf '%02x%02x%02x' $(( 64 + i * 37 % 190 )) $(( 64 + i * 53 % 190 )) $(( 64 + i * 71 % 190 )))
    if [ "$sources" = life ]; then
        echo "life=s=$size:rate=25:seed=$(( 50 + i )):mold=$(( 5 + i * 7 % 30 )):ratio=0.$(( 2 + i % 6 )):life_color=#$colour"
        return
    fi
    if [ "$sources" = varied ]; then
        sizes=(176x144 224x168 288x216 320x180 208x156)
        size=${sizes[$(( i % 5 ))]}
        local outers=(iteration_count normalized_iteration_count white outz)
        case $(( i % 7 )) in
        0) echo "mandelbrot=s=$size:rate=25:start_x=-1.$(( i % 9 ))5:start_y=0.$(( i % 7 ))1:start_scale=$(( 2 + i % 3 )):end_scale=0.0$(( 2 + i % 8 )):outer=${outers[$(( i / 7 % 4 ))]}" ;;
        1) echo "life=s=$size:rate=25:seed=$(( 700 + i )):ratio=0.$(( 3 + i % 5 )):mold=$(( 10 + i % 25 )):death_color=#202020:life_color=#$colour" ;;
        2) echo "testsrc=s=$size:rate=25:decimals=$(( i % 3 )),hue=h=$(( i * 53 % 360 )),scroll=h=0.00$(( 2 + i % 7 ))" ;;
        3) echo "testsrc2=s=$size:rate=25,rotate=a=t*$(( 1 + i % 5 ))/10:fillcolor=#$colour" ;;
        4) echo "sierpinski=s=$size:rate=25:seed=$(( 300 + i )):jump=$(( 20 + i % 80 )):type=$(( i / 7 % 2 )),hue=h=$(( i * 31 % 360 ))" ;;
        5) echo "gradients=s=$size:rate=25:seed=$(( 900 + i )):n=$(( 3 + i % 5 )):speed=0.0$(( 1 + i % 9 )):type=$(( i / 7 % 4 ))$(gradient_colours "$i")" ;;
        6) echo "cellauto=rule=$(( 20 + i * 3 % 200 )):s=$size:rate=25:seed=$(( 400 + i )):random_fill_ratio=0.$(( 2 + i % 6 )),vflip,hue=h=$(( i * 41 % 360 )):s=2" ;;
        esac
        return
    fi
    case $(( i % 7 )) in
    0) local rules=(30 45 54 60 73 86 89 90 101 105 110 124 135 137 149 150 169 193)
       echo "cellauto=rule=${rules[$(( i / 7 % 18 ))]}:s=$size:rate=25:seed=$i:random_fill_ratio=0.$(( 3 + i % 5 ))" ;;
    1) echo "life=s=$size:rate=25:seed=$i:ratio=0.$(( 2 + i % 5 )):mold=$(( 5 + i % 20 )):life_color=#$colour" ;;
    2) echo "mandelbrot=s=$size:rate=25:start_scale=$(( 1 + i % 4 )):end_scale=0.$(( 1 + i % 8 )):start_x=-0.$(( 5 + i % 4 ))" ;;
    3) echo "testsrc2=s=$size:rate=25,hue=h=$(( i * 29 % 360 )),rotate=a=$(( i % 24 * 15 ))*PI/180:fillcolor=gray" ;;
    4) echo "gradients=seed=$i:n=$(( 2 + i % 6 )):speed=0.0$(( 2 + i % 7 )):type=$(( i % 4 )):s=$size:rate=25$(gradient_colours "$i")" ;;
    5) echo "sierpinski=s=$size:rate=25:seed=$i:jump=$(( 50 + i % 50 )):type=$(( i % 2 ))" ;;
    6) echo "cellauto=rule=$(( 18 + i * 2 % 100 )):s=$size:rate=25:seed=$(( 1000 + i )),hue=h=$(( i * 47 % 360 )):s=2" ;;
    esac
}

make_clip_set() {
    local i=$1 dir=$2 original
    original=$dir/originals/clip-$(printf '%03d' "$i").mp4
    [ -s "$original" ] && return 0
    local h264=(-threads 1 -c:v libx264 -preset veryfast -pix_fmt yuv420p)
    local name seconds=$(( 3 + i % 4 ))
    name=$(basename "$original" .mp4)
    [ "$sources" = varied ] && seconds=$(( 3 + i % 3 ))
    ff -f lavfi -i "$(source_of "$i")" -t "$seconds.$(( i % 10 ))" "${h264[@]}" "$dir/tmp-$name.mp4"
    ff -i "$dir/tmp-$name.mp4" -vf colortemperature=temperature=4000 "${h264[@]}" "$dir/warm/$name-4000K.mp4"
    ff -i "$dir/tmp-$name.mp4" -crf 32 "${h264[@]}" "$dir/other/$name-crf32.mp4"
    ff -i "$dir/tmp-$name.mp4" -vf "scale=trunc(iw/4)*2:trunc(ih/4)*2" "${h264[@]}" "$dir/other/$name-half.mp4"
    ff -i "$dir/tmp-$name.mp4" -threads 1 -c:v mpeg4 -q:v 5 "$dir/other/$name-mpeg4.mkv"
    if [ $(( i % 2 )) -eq 0 ]; then
        ff -i "$dir/tmp-$name.mp4" -vf "trim=start_frame=2,setpts=PTS-STARTPTS" "${h264[@]}" "$dir/other/$name-cut.mp4"
    fi
    if [ $(( i % 3 )) -eq 0 ]; then
        ff -i "$dir/tmp-$name.mp4" -vf "scale=trunc(iw*3/4)*2:trunc(ih*3/4)*2" "${h264[@]}" "$dir/other/$name-large.mp4"
    fi
    mv "$dir/tmp-$name.mp4" "$original"
}
export sources
export -f ff source_of make_clip_set

if [ ! -f "$clips/complete-$originals" ]; then
    echo "making the clips in $clips ..." >&2
    mkdir -p "$clips/originals" "$clips/warm" "$clips/other"
    seq 1 "$originals" | xargs -P 3 -I{} bash -c 'make_clip_set {} "$0"' "$clips"
    touch "$clips/complete-$originals"
fi

# The rows of a query of the agent's database ($database), one a line.
count() { sqlite3 -cmd ".timeout 10000" "$database" "$1"; }

# Waits until COUNT files under $home/PREFIX are checked, or until no check has ended for --wait
# seconds (then fails); leaves the number checked in `checked`.
wait_for_checks() {
    local prefix=$1 total=$2 last=-1 since
    since=$(date +%s)
    while :; do
        checked=$(count "SELECT COUNT(*) FROM incoming_queue WHERE path LIKE '$home/$prefix%'
            AND state IN ('verifiedDuplicate','verifiedUnique','failed');")
        [ "$checked" -ge "$total" ] && return 0
        if [ "$checked" -ne "$last" ]; then last=$checked; since=$(date +%s); fi
        [ $(( $(date +%s) - since )) -ge "$wait_seconds" ] && return 1
        sleep 2
    done
}

# One drop: the originals in a watched library, then the copies listed in $work/NAME.list moved in at
# once. Prints found / missed.
run_drop() {
    local name=$1 list=$2 home
    home=$(mktemp -d /tmp/veradon-agent-home-XXXXXX)
    homes+=("$home")
    mkdir -p "$home/home" "$home/data" "$home/cache" "$home/config" "$home/Lib" "$home/staging" "$home/scan"
    mkdir -p "$home/originals"
    cp "$clips"/originals/*.mp4 "$home/$([ "$library" = arrived ] && echo originals || echo Lib)/"
    while read -r copy; do cp "$copy" "$home/staging/"; done < "$list"
    local dropped
    dropped=$(find "$home/staging" -type f | wc -l)
    (
        export HOME=$home/home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config
        export DBUS_SESSION_BUS_ADDRESS=unix:path=$home/bus
        if [ "$bus" = private ]; then
            dbus-daemon --session --fork --address="$DBUS_SESSION_BUS_ADDRESS" --print-pid=3 3>"$home/bus.pid"
        fi
        [ "$load" = respect ] || export VERADON_IGNORE_SYSTEM_LOAD=1
        local precision=confident
        [ "$library" = indexed ] && precision=exactOnly
        "$scan" --precision "$precision" --monitor "$home/Lib" >/dev/null 2>"$home/library-scan.log"
        "$agent" >/dev/null 2>"$home/agent.log" &
        echo $! > "$home/agent.pid"
    )
    local pid
    pid=$(cat "$home/agent.pid")
    database=$(find "$home/data" -name '*.sqlite' | head -1)
    # Arriving originals are checked one by one as the agent's own index grows.
    if [ "$library" = arrived ]; then
        local total
        total=$(find "$home/originals" -type f | wc -l)
        mv "$home/originals"/* "$home/Lib/"
        wait_for_checks "Lib/clip-" "$total" || true
    fi
    # The library is ready once the agent has nothing left to prepare.
    local unprepared
    for _ in $(seq 1 600); do
        unprepared=$(count "SELECT COUNT(*) FROM fingerprints WHERE is_missing=0 AND ignored=0 AND (quick_signature IS NULL
            OR quick_version!=1 OR probe_ready=0 OR identity_snapshot IS NULL);")
        [ "$unprepared" -eq 0 ] && break
        sleep 1
    done
    [ "$drop" = folder ] || mkdir -p "$home/Lib/Arrived"
    local started
    started=$(date +%s)
    case $drop in
    copy) cp "$home/staging"/* "$home/Lib/Arrived/" ;;
    folder) mv "$home/staging" "$home/Lib/Arrived" ;;
    *) mv "$home/staging"/* "$home/Lib/Arrived/" ;;
    esac
    local checked
    wait_for_checks "Lib/Arrived/" "$dropped" || true
    local seconds=$(( $(date +%s) - started ))
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -s "$home/bus.pid" ] && kill "$(cat "$home/bus.pid")" 2>/dev/null || true
    # Reported: the new file or a matched file of an entry (a later copy's entry takes in the earlier).
    count "SELECT new_asset_path FROM incoming_duplicate_events UNION
        SELECT substr(json_extract(m.value, '$.url'), 8) FROM incoming_duplicate_events e,
        json_each(e.event_json, '$.matchedAssets') m;" | sort -u > "$home/reported"
    count "SELECT path || ' ' || state || COALESCE(' (' || error_message || ')', '') FROM incoming_queue;" \
        | sort > "$home/queue"

    # The whole scan over the same files, in a container of its own.
    "$scan" --precision allVisual --container "$home/scan" "$home/Lib" >"$home/scan.json" 2>"$home/scan.log"
    jq -r '.groups[].members[]' "$home/scan.json" | grep '/Arrived/' | sort -u > "$home/grouped"
    local grouped found missed extra
    grouped=$(wc -l < "$home/grouped")
    found=$(comm -12 "$home/grouped" "$home/reported" | wc -l)
    missed=$(comm -23 "$home/grouped" "$home/reported")
    extra=$(comm -13 "$home/grouped" "$home/reported" | grep -c '/Arrived/' || true)
    echo "$name: $dropped copies dropped at once, $checked checked in $seconds s;" \
         "the whole scan groups $grouped of them; the agent reported $found of those, missed $(( grouped - found ))," \
         "and reported $extra the scan does not group"
    local path state
    while read -r path; do
        [ -n "$path" ] || continue
        state=$(grep -F "$path " "$home/queue" | cut -d' ' -f2- || true)
        echo "  missed: ${path#"$home"/Lib/} (${state:-never queued})"
    done <<< "$missed"
    # With what the agent reported such a copy: the matched files of its own entry, or the new files of
    # the entries that matched it.
    local with
    comm -13 "$home/grouped" "$home/reported" | grep '/Arrived/' | while read -r path; do
        with=$(count "SELECT substr(json_extract(m.value, '$.url'), 8) FROM incoming_duplicate_events e,
            json_each(e.event_json, '$.matchedAssets') m WHERE e.new_asset_path = '$path' UNION
            SELECT e.new_asset_path FROM incoming_duplicate_events e, json_each(e.event_json, '$.matchedAssets') m
            WHERE substr(json_extract(m.value, '$.url'), 8) = '$path';" | sed "s|^$home/Lib/||" | sort | paste -sd' ')
        echo "  reported, in no group of the scan: ${path#"$home"/Lib/} (with $with)"
    done || true
}

work=$(mktemp -d /tmp/veradon-agent-lists-XXXXXX)
homes=()
keep=${VERADON_KEEP_BENCH_HOMES:-0}
cleanup() {
    rm -rf "$work"
    if [ "$keep" = 1 ]; then echo "homes kept: ${homes[*]}" >&2; else rm -rf "${homes[@]}"; fi
}
trap cleanup EXIT
find "$clips/warm" -type f | sort > "$work/warm.list"
find "$clips/warm" "$clips/other" -type f | sort > "$work/all.list"
echo "clips: $originals originals, $(wc -l < "$work/warm.list") 4000-K copies, $(find "$clips/other" -type f | wc -l) other copies"
if [ -z "$only" ] || [ "$only" = warm ]; then run_drop "4000-K copies" "$work/warm.list"; fi
if [ -z "$only" ] || [ "$only" = all ]; then run_drop "4000-K and other copies" "$work/all.list"; fi
exit 0
