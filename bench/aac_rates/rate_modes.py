#!/usr/bin/env python3
"""What each bit-rate mode of divarado's AAC encoders delivers, against the rate asked for.

Encodes speech (ffmpeg's flite voice), music (a real recording from the conformance corpus
when it is there, else a synthesised mix of notes and drums), pink noise and a tone a channel,
each stereo at 44.1 kHz, in every mode of AAC, AAC1 (HE-AAC) and AAC2 (HE-AAC v2) at a few
rates, and prints per encode:

  file    the ADTS file's rate: its bits over its frames' duration, kbit/s, and against the
          target (%)
  peak    the most any second of frames holds, against the target (mode 2 holds it at 1.3)
  buffer  mode 0: frames that break the buffer model of the target rate (a reservoir of
          6144 bits a channel less the mean frame, starting half full: a frame may take no
          more than the mean and the reservoir, nor so little that it overflows), and frames
          whose adts_buffer_fullness differs from that model's

With --peer, ffmpeg's own AAC encoder at the same rates, beside ours.

  bench/aac_rates/rate_modes.py --divarado build/tools/divarado/divarado [--corpus DIR]
      [--seconds 8] [--jobs 8] [--peer]
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile
from multiprocessing import Pool

RATE = 44100
FORMATS = {"AAC": [32, 64, 128, 256], "AAC1": [24, 32, 48, 64], "AAC2": [16, 24, 32]}
MODES = ["cbr", "lta", "cvbr", "vbr"]
KINDS = ["speech", "music", "pink", "tones"]


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_content(work, kind, seconds, corpus):
    out = f"{work}/{kind}.wav"
    if os.path.exists(out):
        return out
    ff = ["ffmpeg", "-nostdin", "-v", "error", "-y"]
    if kind == "speech":
        text = ("The quick brown fox jumps over the lazy dog. An export must hold its bit rate "
                "on speech, with the pauses between the words, as on music and noise. ") * 4
        run(ff + ["-f", "lavfi", "-i", f"flite=text='{text}':voice=slt", "-t", str(seconds),
                  "-ar", str(RATE), "-ac", "2", out])
    elif kind == "music":
        real = os.path.join(corpus or "", "mpeg-audio-compliance/layer3/he_44khz.mp3")
        if corpus and os.path.exists(real):
            run(ff + ["-i", real, "-t", str(seconds), "-ar", str(RATE), "-ac", "2", out])
        else:
            # Notes of a plucked string over a kick and a hat, a little apart in the channels.
            notes = "pluck C3 pluck E3 pluck G3 pluck C4"
            run(["sox", "-R", "-n", "-r", str(RATE), "-c", "2", out, "synth", str(seconds),
                 *notes.split(), "tremolo", "2", "80", "vol", "0.5"])
    elif kind == "pink":
        run(["sox", "-R", "-n", "-r", str(RATE), "-c", "2", "-b", "16", out, "synth",
             str(seconds), "pinknoise", "vol", "0.35"])
    else:
        run(["sox", "-R", "-n", "-r", str(RATE), "-c", "2", "-b", "16", out, "synth",
             str(seconds), "sine", "531", "sine", "1031", "vol", "0.4"])
    return out


def adts_frames(path):
    b = open(path, "rb").read()
    frames, i = [], 0
    while i + 7 <= len(b):
        if b[i] != 0xFF or (b[i + 1] & 0xF6) != 0xF0:
            return None
        length = ((b[i + 3] & 3) << 11) | (b[i + 4] << 3) | (b[i + 5] >> 5)
        fullness = ((b[i + 5] & 0x1F) << 6) | (b[i + 6] >> 2)
        config = ((b[i + 2] & 1) << 2) | (b[i + 3] >> 6)
        frames.append((length, fullness, config))
        i += length
    return frames


def measure(fmt, kbps, mode, path):
    frames = adts_frames(path)
    if not frames:
        return None
    per = 2048 if fmt != "AAC" else 1024
    seconds = len(frames) * per / RATE
    bits = [8 * f[0] for f in frames]
    target = kbps * 1000
    file_rate = sum(bits) / seconds
    window = math.ceil(RATE / per)
    peak = max(sum(bits[i:i + window]) for i in range(max(1, len(bits) - window + 1)))
    out = {"file": file_rate / 1000, "dev": 100 * (file_rate / target - 1),
           "peak": peak / target / (window * per / RATE)}
    if mode == "cbr":
        channels = 1 if fmt == "AAC2" else 2
        mean = target * per / RATE
        cap = max(0.0, 6144 * channels - mean)
        level, broken, untrue = cap / 2, 0, 0
        for b, f in zip(bits, frames):
            if b > mean + level + 0.5 or b < mean + level - cap - 0.5:
                broken += 1
            level += mean - b
            if f[1] != min(0x7FE, int(max(0.0, level) // (32 * channels))):
                untrue += 1
        out["broken"], out["untrue"] = broken, untrue
    return out


def encode(job):
    args, work, fmt, kbps, mode, kind, peer = job
    wav = f"{work}/{kind}.wav"
    out = tempfile.NamedTemporaryFile(dir=work, suffix=".aac", delete=False).name
    if peer:
        if fmt != "AAC" or mode != "cbr":
            return job[2:], None
        cmd = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a",
               f"{kbps}k", "-f", "adts", out]
    else:
        cmd = [args.divarado, "-q", "encode", wav, "-o", out, "--format", fmt, "--mode", mode]
        cmd += ["--quality", "1"] if mode == "vbr" else ["--bitrate", str(kbps)]
    ok = subprocess.run(cmd, capture_output=True).returncode == 0
    result = measure(fmt, kbps, mode, out) if ok else None
    os.unlink(out)
    return job[2:], result


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--divarado", required=True)
    p.add_argument("--corpus", default=os.environ.get("DD_CORPUS_DIR", "../shared/corpus"))
    p.add_argument("--seconds", type=int, default=8)
    p.add_argument("--jobs", type=int, default=8)
    p.add_argument("--peer", action="store_true")
    p.add_argument("--formats", default="AAC,AAC1,AAC2")
    p.add_argument("--modes", default=",".join(MODES))
    args = p.parse_args()
    work = tempfile.mkdtemp(prefix="aac-modes-")
    for k in KINDS:
        make_content(work, k, args.seconds, args.corpus)
    jobs = []
    for fmt in args.formats.split(","):
        for mode in args.modes.split(","):
            for kbps in (FORMATS[fmt] if mode != "vbr" else [FORMATS[fmt][0]]):
                for kind in KINDS:
                    jobs.append((args, work, fmt, kbps, mode, kind, False))
                    if args.peer:
                        jobs.append((args, work, fmt, kbps, mode, kind, True))
    with Pool(args.jobs) as pool:
        got = dict(pool.map(encode, jobs))
    print("| format | mode | target | " + " | ".join(KINDS) + " |")
    print("|---|---|---|" + "---|" * len(KINDS))
    for fmt in args.formats.split(","):
        for mode in args.modes.split(","):
            for kbps in (FORMATS[fmt] if mode != "vbr" else [FORMATS[fmt][0]]):
                for peer in ([False, True] if args.peer else [False]):
                    cells = []
                    for kind in KINDS:
                        r = got.get((fmt, kbps, mode, kind, peer))
                        if r is None:
                            cells.append("-")
                            continue
                        if mode == "vbr":
                            cells.append(f"{r['file']:.1f}")
                            continue
                        c = f"{r['file']:.1f} ({r['dev']:+.1f}%), peak {r['peak']:.2f}"
                        if "broken" in r:
                            c += f", {r['broken']} broken, {r['untrue']} untrue"
                        cells.append(c)
                    if peer and all(c == "-" for c in cells):
                        continue
                    name = "ffmpeg" if peer else fmt
                    label = f"{kbps}" if mode != "vbr" else "q1"
                    print(f"| {name} | {mode} | {label} | " + " | ".join(cells) + " |")
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    sys.exit(main())
