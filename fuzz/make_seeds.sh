#!/usr/bin/env bash
# Makes small valid files of every kind the fuzz targets read, with ffmpeg, sox, lame and
# flac (and a few synthetic ones), in DIR/<kind>/. Quick when DIR/.done exists.
set -euo pipefail
dir=${1:?usage: make_seeds.sh DIR}
[ -f "$dir/.done" ] && exit 0
mkdir -p "$dir"
cd "$dir"
for k in wave aiff caf m4a adts mp3 ac3 amr flac ts m2ts ps avi mxf playlist; do mkdir -p "$k"; done

ff() { ffmpeg -nostdin -v error -y "$@"; }
tone="sine=f=440:d=0.15"
stereo() { echo "aevalsrc=sin(440*2*PI*t)|sin(660*2*PI*t):d=${2:-0.15}:s=${1:-8000}"; }
video="testsrc=d=0.3:s=32x24:r=10"

# PCM containers.
sox -n -r 8000 -c 1 -b 16 wave/s16.wav synth 0.05 sine 440
sox -n -r 8000 -c 2 -b 24 wave/s24.wav synth 0.05 sine 440 sine 660
sox -n -r 8000 -c 1 -b 8 wave/u8.wav synth 0.05 sine 440
sox -n -r 8000 -c 1 -e floating-point -b 32 wave/f32.wav synth 0.05 sine 440
sox -n -r 8000 -c 1 -e a-law wave/alaw.wav synth 0.05 sine 440
sox -n -r 8000 -c 1 -e u-law wave/ulaw.wav synth 0.05 sine 440
ff -f lavfi -i "$tone:r=8000" -af "pan=3c|c0=c0|c1=c0|c2=c0" -c:a pcm_s16le wave/ext3.wav
ff -f lavfi -i "$tone:r=8000" -t 0.05 -c:a pcm_s16le -rf64 always wave/rf64.wav
sox -n -r 8000 -c 1 -b 16 aiff/s16.aiff synth 0.05 sine 440
sox -n -r 8000 -c 2 -b 24 aiff/s24.aiff synth 0.05 sine 440 sine 660
sox -n -r 8000 -c 1 -e floating-point -b 32 aiff/f32.aifc synth 0.05 sine 440
ff -f lavfi -i "$tone:r=8000" -t 0.05 -c:a pcm_mulaw -f aiff aiff/ulaw.aifc
ff -f lavfi -i "$tone:r=8000" -t 0.05 -c:a pcm_s16le -f caf caf/s16.caf
ff -f lavfi -i "$(stereo 8000)" -c:a alac -f caf caf/alac.caf
ff -f lavfi -i "$(stereo 48000 0.1)" -c:a ac3 -b:a 64k -f caf caf/ac3.caf
ff -f lavfi -i "$tone:r=8000" -c:a libmp3lame -b:a 16k -f caf caf/mp3.caf

# Compressed files and elementary streams.
ff -f lavfi -i "$(stereo 8000)" -c:a aac -b:a 24k m4a/aac.m4a
ff -f lavfi -i "$tone:r=8000" -c:a alac m4a/alac.m4a
ff -f lavfi -i "$(stereo 48000 0.1)" -c:a ac3 -b:a 64k -f mp4 m4a/ac3.mp4
ff -f lavfi -i "$tone:r=8000" -c:a aac -b:a 16k -f mov m4a/aac.mov
ff -f lavfi -i "$(stereo 8000)" -c:a aac -b:a 24k -f adts adts/aac.aac
ff -f lavfi -i "$tone:r=22050" -c:a aac -b:a 24k -f adts adts/mono.aac
sox -n -r 8000 -c 1 -b 16 mp3/in.wav synth 0.3 sine 440
lame --quiet -b 16 mp3/in.wav mp3/cbr.mp3
lame --quiet -V 9 mp3/in.wav mp3/vbr.mp3
rm mp3/in.wav
ff -f lavfi -i "$tone:r=22050" -c:a mp2 -b:a 32k -f mp2 mp3/layer2.mp2
ff -f lavfi -i "$(stereo 48000 0.1)" -c:a ac3 -b:a 64k -f ac3 ac3/ac3.ac3
ff -f lavfi -i "$(stereo 48000 0.1)" -c:a eac3 -b:a 64k -f eac3 ac3/eac3.eac3
ff -f lavfi -i "$tone:r=8000" -c:a flac flac/mono.flac
sox -n -r 8000 -c 2 -b 24 flac/in.wav synth 0.05 sine 440 sine 660
flac -s -f --channel-map=none -o flac/s24.flac flac/in.wav
rm flac/in.wav

# AMR: synthetic frames (no encoder in Debian's ffmpeg).
python3 - <<'PY'
import random
random.seed(7)
nb = [12, 13, 15, 17, 19, 20, 26, 31, 5]
wb = [17, 23, 32, 36, 40, 46, 50, 58, 60, 5]
for name, magic, sizes in (("amr/nb.amr", b"#!AMR\n", nb), ("amr/wb.awb", b"#!AMR-WB\n", wb)):
    out = bytearray(magic)
    for i in range(12):
        ft = i % len(sizes)
        out.append((ft << 3) | 4)
        out += bytes(random.randrange(256) for _ in range(sizes[ft]))
    open(name, "wb").write(out)
PY

# MPEG-2 program and transport streams, and AVI.
ff -f lavfi -i "$video" -f lavfi -i "$tone:r=48000" -c:v mpeg2video -c:a mp2 -b:a 64k -f mpegts ts/mp2.ts
ff -f lavfi -i "$tone:r=48000:d=0.3" -c:a aac -b:a 32k -f mpegts ts/aac.ts
ff -f lavfi -i "$(stereo 48000 0.2)" -c:a ac3 -b:a 64k -f mpegts ts/ac3.ts
ff -f lavfi -i "$tone:r=48000:d=0.3" -c:a eac3 -b:a 64k -f mpegts ts/eac3.ts
ff -f lavfi -i "$(stereo 48000 0.2)" -c:a ac3 -b:a 64k -f mpegts -mpegts_m2ts_mode 1 m2ts/ac3.m2ts
ff -f lavfi -i "$video" -f lavfi -i "$tone:r=48000" -c:v mpeg2video -c:a pcm_bluray -f mpegts -mpegts_m2ts_mode 1 m2ts/lpcm.m2ts
ff -f lavfi -i "$video" -f lavfi -i "$tone:r=48000" -c:v mpeg2video -c:a mp2 -b:a 64k -f mpeg ps/mp2.mpg
ff -f lavfi -i "$video" -f lavfi -i "$(stereo 48000 0.2)" -c:v mpeg2video -c:a ac3 -b:a 64k -f vob ps/ac3.vob
ff -f lavfi -i "$video" -f lavfi -i "$tone:r=48000" -c:v mpeg2video -c:a pcm_dvd -f vob ps/lpcm.vob
ff -f lavfi -i "$video" -f lavfi -i "$(stereo 48000 0.2)" -c:v mjpeg -c:a ac3 -b:a 64k avi/ac3.avi
ff -f lavfi -i "$video" -f lavfi -i "$tone:r=8000" -c:v mjpeg -c:a aac -b:a 16k avi/aac.avi
ff -f lavfi -i "$tone:r=8000" -c:a pcm_s16le avi/pcm.avi

# MXF: OP1a with a picture (frame-wrapped, an index in the footer) and OP-Atom (one element).
ff -f lavfi -i "testsrc=d=0.3:s=32x24:r=25" -f lavfi -i "$(stereo 48000 0.3)" -c:v mpeg2video -c:a pcm_s16le -f mxf mxf/op1a.mxf
ff -f lavfi -i "$tone:r=48000" -c:a pcm_s24le -f mxf_opatom mxf/opatom.mxf
ff -f lavfi -i "$tone:r=22050" -c:a libmp3lame -b:a 16k avi/mp3.avi

# Playlists: header, application info, play items (80 bytes each) and a mark section.
python3 - <<'PY'
import struct
def playlist(items, version=b"0100"):
    body = bytearray()
    for clip, cond in items:
        item = bytearray(80)
        struct.pack_into(">H", item, 0, 78)
        item[2:7] = clip.encode()
        item[7:11] = b"M2TS"
        item[12] = cond
        body += item
    section = struct.pack(">I", 6 + len(body)) + b"\0\0" + struct.pack(">HH", len(items), 0) + body
    head = b"MPLS" + version
    start = 40 + 28
    marks = struct.pack(">IH", 2, 0)
    head += struct.pack(">II", start, start + len(section)) + bytes(start - 16)
    return head + section + marks
open("playlist/one.mpls", "wb").write(playlist([("00002", 1)]))
open("playlist/run.mpls", "wb").write(playlist([("00001", 1), ("00002", 6), ("00003", 6)]))
open("playlist/two.mpls", "wb").write(playlist([("00001", 1), ("00002", 1), ("00003", 6)]))
PY
touch .done
