# Sourced by the whole-scan benchmarks: make_library DIR N makes a library of video clips with ffmpeg.
#
# DIR holds N original clips of 3 to 6 seconds and, made from the first of them, byte-identical
# copies, re-encodes, half-size copies, remuxes and letterboxed copies (N/6 each), plus two black
# clips and two damaged files: N + 5 (N/6) + 4 files in all.

ff() { ffmpeg -v error -nostdin -y "$@"; }

# ":c0=...:c7=..." for clip I: the gradients source draws colours of its own at random whatever its
# seed, so every colour is named and the library comes out the same each time.
gradient_colours() {
    local k
    for k in 0 1 2 3 4 5 6 7; do
        printf ':c%d=0x%02x%02x%02x' "$k" $(( ($1 * 37 + k * 101) % 216 + 20 )) $(( ($1 * 53 + k * 67) % 216 + 20 )) \
            $(( ($1 * 71 + k * 29) % 216 + 20 ))
    done
}

make_library() {
    local dir=$1 n=$2 derived=$(( $2 / 6 ))
    mkdir -p "$dir/originals" "$dir/copies" "$dir/reencoded" "$dir/small" "$dir/remuxed" "$dir/letterboxed" "$dir/other"
    for i in $(seq 1 "$n"); do
        local duration=$(( 3 + i % 4 )) source
        case $(( i % 3 )) in
        0) source="gradients=seed=$i:n=$(( 2 + i % 6 )):speed=0.03:size=320x240:rate=25$(gradient_colours "$i")" ;;
        1) local flip=""
           [ $(( i / 3 )) -lt 24 ] || flip=",vflip"
           source="testsrc2=size=320x240:rate=25,rotate=a=$(( (i / 3) % 24 * 15 ))*PI/180:fillcolor=gray$flip" ;;
        2) source="gradients=seed=$(( 100000 + i )):type=$(( i % 4 )):size=320x240:rate=25$(gradient_colours "$i")" ;;
        esac
        ff -f lavfi -i "$source" -t "$duration" -c:v libx264 -preset ultrafast -crf 28 -pix_fmt yuv420p \
            "$dir/originals/clip-$i.mp4"
    done
    for i in $(seq 1 "$derived"); do
        local original=$dir/originals/clip-$i.mp4
        cp "$original" "$dir/copies/clip-$i-copy.mp4"
        ff -i "$original" -c:v libx264 -preset ultrafast -crf 34 "$dir/reencoded/clip-$i.mp4"
        ff -i "$original" -vf scale=160:120 -c:v libx264 -preset ultrafast "$dir/small/clip-$i.mp4"
        ff -i "$original" -c copy "$dir/remuxed/clip-$i.mkv"
        ff -i "$original" -vf "scale=320:180,pad=320:240:0:30" -c:v libx264 -preset ultrafast \
            "$dir/letterboxed/clip-$i.mp4"
    done
    for i in 1 2; do
        ff -f lavfi -i "color=black:size=320x240:rate=25:duration=$(( 3 + i ))" -c:v libx264 -preset ultrafast \
            "$dir/other/black-$i.mp4"
        head -c 65536 /dev/urandom > "$dir/other/damaged-$i.mp4"
    done
}

