#!/usr/bin/env python3
"""The AAC bit rate reached against the rate asked for, on four kinds of content.

For every sample rate, channel count and bit rate that `divarado caps AAC` lists, encodes 4 s
of pink noise, white noise, a tone a channel, and a mix (noise, two tones and clicks), every
channel independent, and prints the achieved rate (ADTS payload bits over the input's length,
kbit/s) with the combinations more than 10% off marked. With --peer the same encodes go through
ffmpeg's AAC encoder with its own settings (what our encoder did before it chose the bandwidth
and stuffed), at the same rates.

  bench/aac_rates/rate_survey.py --divarado build/tools/divarado/divarado [--rates 44100,48000]
      [--channels 2,6] [--modes cbr,lta,cvbr] [--peer] [--jobs 6]
"""
import argparse
import os
import subprocess
import sys
import tempfile
from multiprocessing import Pool

KINDS = ["pink", "white", "tones", "mix"]
SECONDS = 4


def sox(*args):
    subprocess.run(["sox", "-R", *args], check=True, stderr=subprocess.DEVNULL)


def make_content(work, kind, rate, ch):
    """A WAV of `kind` with independent channels: one long mono noise cut into channels."""
    out = f"{work}/{kind}-{rate}-{ch}.wav"
    if os.path.exists(out):
        return out
    d = tempfile.mkdtemp(dir=work)
    chans = []
    if kind in ("pink", "white", "mix"):
        level = "0.12" if kind == "mix" else "0.35"
        noise = "pinknoise" if kind != "white" else "whitenoise"
        sox("-n", "-r", str(rate), "-b", "16", "-c", "1", f"{d}/long.wav", "synth",
            str(SECONDS * ch), noise, "vol", level)
    for c in range(ch):
        f = f"{d}/c{c}.wav"
        tone = str(250 * (c + 1) + 31)
        if kind in ("pink", "white"):
            sox(f"{d}/long.wav", f, "trim", str(c * SECONDS), str(SECONDS))
        elif kind == "tones":
            sox("-n", "-r", str(rate), "-b", "16", "-c", "1", f, "synth", str(SECONDS), "sine",
                tone, "vol", "0.4")
        else:
            sox(f"{d}/long.wav", f"{d}/n{c}.wav", "trim", str(c * SECONDS), str(SECONDS))
            sox("-n", "-r", str(rate), "-b", "16", "-c", "1", f"{d}/t{c}.wav", "synth",
                str(SECONDS), "sine", tone, "sine", str(min(1100 * (c + 1) + 17, rate // 2 - 100)),
                "remix", "1v0.2,2v0.1")
            sox("-n", "-r", str(rate), "-b", "16", "-c", "1", f"{d}/k{c}.wav", "synth",
                str(SECONDS), "square", str(3 + c), "vol", "0.15")
            sox("-m", f"{d}/n{c}.wav", f"{d}/t{c}.wav", f"{d}/k{c}.wav", f)
        chans.append(f)
    if ch == 1:
        os.replace(chans[0], out)
    else:
        sox("-M", *chans, out)
    subprocess.run(["rm", "-rf", d])
    return out


def payload_kbps(path):
    b = open(path, "rb").read()
    i = bits = 0
    while i + 7 <= len(b):
        if b[i] != 0xFF or (b[i + 1] & 0xF0) != 0xF0:
            return -1.0
        length = ((b[i + 3] & 3) << 11) | (b[i + 4] << 3) | (b[i + 5] >> 5)
        bits += 8 * (length - (7 if b[i + 1] & 1 else 9))
        i += length
    return bits / SECONDS / 1000


def encode(job):
    args, work, kind, rate, ch, kbps, mode = job
    wav = f"{work}/{kind}-{rate}-{ch}.wav"
    with tempfile.NamedTemporaryFile(dir=work, suffix=".aac") as out:
        if args.peer:
            cmd = ["ffmpeg", "-v", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", f"{kbps}k",
                   "-f", "adts", out.name]
        else:
            cmd = [args.divarado, "encode", wav, "-o", out.name, "--bitrate", str(kbps),
                   "--mode", mode]
        if subprocess.run(cmd, capture_output=True).returncode != 0:
            return job[2:], -1.0
        return job[2:], payload_kbps(out.name)


def ladder(args, rate, ch):
    text = subprocess.run([args.divarado, "caps", "AAC", "--sample-rate", str(rate),
                           "--channels", str(ch)], capture_output=True, text=True).stdout
    for line in text.splitlines():
        if line.strip().startswith("cbr"):
            return [int(x) for x in line.split(None, 1)[1].replace(",", " ").split()]
    return []


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--divarado", required=True)
    p.add_argument("--rates", default="8000,11025,12000,16000,22050,24000,32000,44100,48000,"
                   "64000,88200,96000")
    p.add_argument("--channels", default="1,2,3,4,5,6,8")
    p.add_argument("--modes", default="cbr")
    p.add_argument("--peer", action="store_true")
    p.add_argument("--jobs", type=int, default=6)
    p.add_argument("--work", default=None)
    args = p.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="aac-rates-")
    os.makedirs(work, exist_ok=True)
    combos = [(int(r), int(c)) for r in args.rates.split(",") for c in args.channels.split(",")]
    with Pool(args.jobs) as pool:
        pool.starmap(make_content, [(work, k, r, c) for r, c in combos for k in KINDS])
        modes = ["peer"] if args.peer else args.modes.split(",")
        jobs = [(args, work, k, r, c, b, m) for r, c in combos for b in ladder(args, r, c)
                for m in modes for k in KINDS]
        got = dict(pool.map(encode, jobs))
    print("| rate | ch | kbit/s | mode | " + " | ".join(KINDS) + " |")
    print("|---|---|---|---|" + "---|" * len(KINDS))
    off = total = 0
    for r, c in combos:
        for b in ladder(args, r, c):
            for m in modes:
                vals = [got[(k, r, c, b, m)] for k in KINDS]
                cells = []
                for v in vals:
                    total += 1
                    bad = v < 0 or abs(v / b - 1) > 0.10
                    off += bad
                    cells.append(f"**{v:.1f}**" if bad else f"{v:.1f}")
                print(f"| {r} | {c} | {b} | {m} | " + " | ".join(cells) + " |")
    print(f"\n{off} of {total} encodes more than 10% off their target (in bold)")


if __name__ == "__main__":
    sys.exit(main())
