#!/usr/bin/env python3
"""Encodes hard content at every bit rate the Encoder lists, each encode in its own process,
and reports those that did not end normally: libavcodec's AAC core asserts on scalefactors it
made itself ("Assertion diff >= 0 && diff <= 120 failed"), which aborts the whole process.

Contents (synthesised here, 32-bit float WAV, the channels a little different from each
other): silence, silence to full-scale noise and back, noise bursts, DC steps, single clicks,
a full-scale and a very quiet tone, two tones 140 dB apart, a sweep, full-scale squares,
noise at -90 dBFS, blocks of full-scale noise and silence in turn, a tone near the top of the
band, impulses over faint noise, high narrow-band noise, 40 pairs of a loud channel of noise
bursts and a faint copy of it (faintcopyN, N up to --faint-copies; what reached the abort),
speech (espeak-ng, where installed) and notes (sox); and real files given with --files. Every bit rate of every mode 0 to 2 of AAC, AAC1 and AAC2, at the sample
rates and channel counts asked for.

  bench/aac_rates/abort_sweep.py --divarado build/tools/divarado/divarado \
      [--rates 22050,44100,48000] [--channels 1,2,6] [--seconds 3] [--jobs 15] \
      [--formats AAC,AAC1,AAC2] [--kinds silence,jump,...]
"""
import argparse
import json
import math
import os
import random
import signal
import struct
import subprocess
import sys
import tempfile
import zlib
from multiprocessing import Pool

MODES = ["cbr", "lta", "cvbr"]


def write_float_wav(path, rate, channels, frames):
    """frames: list of per-frame tuples or a flat interleaved list."""
    data = struct.pack("<%df" % len(frames), *frames)
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def synth(kind, rate, channels, seconds):
    n = int(rate * seconds)
    rnd = random.Random(zlib.crc32(kind.encode()))
    out = [0.0] * (n * channels)

    def put(i, c, v):
        out[i * channels + c] = max(-1.0, min(1.0, v))

    if kind.startswith("faintcopy"):
        p = random.Random(int(kind[9:]))
        params = (10 ** -p.uniform(1, 4), 10 ** -p.uniform(2, 5), p.randint(2000, 20000),
                  p.randint(20, 2000), p.uniform(0.05, 1), p.uniform(100, 5000), p.random() < 0.5)
    for c in range(channels):
        shift = c * 37  # the channels apart by a little
        if kind == "silence":
            continue
        for i in range(n):
            t = (i + shift) / rate
            if kind == "jump":
                v = rnd.uniform(-1, 1) if seconds / 3 <= t < 2 * seconds / 3 else 0.0
            elif kind == "bursts":
                phase = t % 0.25
                v = rnd.uniform(-1, 1) * (0.05 + 0.95 * ((int(t / 0.25) * 7) % 5) / 4) \
                    if phase < 0.02 else 0.0
            elif kind == "dc":
                v = [0.0, 1.0, -1.0, 0.5, 0.0, -0.25, 1.0, 0.0][int(t / 0.3) % 8]
            elif kind == "clicks":
                v = 1.0 if (i + shift) % (rate // 2) == 0 else 0.0
            elif kind == "tone":
                v = math.sin(2 * math.pi * 1000 * t) * (1.0 if c % 2 == 0 else 1e-5)
            elif kind == "twotones":
                v = 0.99 * math.sin(2 * math.pi * 100 * t) + 1e-7 * math.sin(
                    2 * math.pi * 9000 * t)
            elif kind == "sweep":
                f0, f1 = 20.0, rate / 2.0
                k = math.log(f1 / f0) / seconds
                v = 0.9 * math.sin(2 * math.pi * f0 * (math.exp(k * t) - 1) / k)
            elif kind == "square":
                v = 1.0 if int(t * 220 * (c + 1)) % 2 == 0 else -1.0
            elif kind == "faint":
                v = rnd.uniform(-1, 1) * 3e-5
            elif kind == "blocks":
                v = rnd.uniform(-1, 1) if ((i + shift) // 1024) % 2 == 0 else 0.0
            elif kind == "top":
                v = 0.8 * math.sin(2 * math.pi * rate * 0.45 * t)
            elif kind == "impulses":
                v = rnd.uniform(-1e-4, 1e-4)
                if rnd.random() < 0.0005:
                    v = rnd.choice([-1, 1]) * rnd.uniform(0.1, 1.0)
            elif kind.startswith("faintcopy"):
                # Noise bursts in the first channel of each pair, the second a copy 20 to
                # 80 dB down over fainter noise: what reached the abort (1 in 20 of them).
                if c % 2 == 1:
                    continue
                copy, floor, period, burst, level, hz, tone = params
                v = rnd.gauss(0, level) * (1 if (i + shift) % period < burst else 1e-3)
                if tone:
                    v += 0.2 * math.sin(2 * math.pi * hz * t)
                put(i, c, v)
                if c + 1 < channels:
                    put(i, c + 1, copy * v + floor * rnd.gauss(0, 1))
                continue
            elif kind == "highnoise":
                # Noise ring-modulated up to about 7 to 9 kHz.
                v = rnd.uniform(-0.5, 0.5) * math.sin(2 * math.pi * 8000 * t)
            else:
                raise ValueError(kind)
            put(i, c, v)
    return out


SYNTH = ["silence", "jump", "bursts", "dc", "clicks", "tone", "twotones", "sweep", "square",
         "faint", "blocks", "top", "impulses", "highnoise"]
KINDS = SYNTH + ["speech", "notes"]


def make_input(work, kind, rate, channels, seconds):
    path = f"{work}/{kind}-{rate}-{channels}.wav"
    if os.path.exists(path):
        return path
    if kind in SYNTH or kind.startswith("faintcopy"):
        write_float_wav(path, rate, channels, synth(kind, rate, channels, seconds))
        return path
    tmp = f"{work}/{kind}-{rate}-{channels}-src.wav"
    if os.path.isfile(kind):
        # A real file: its first seconds.
        path = f"{work}/{os.path.basename(kind)}-{rate}-{channels}.wav"
        tmp = kind
    elif kind == "speech":
        text = "The quick brown fox jumps over the lazy dog. Sphinx of black quartz, judge my vow."
        subprocess.run(["espeak-ng", "-w", tmp, text], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    elif kind == "notes":
        subprocess.run(["sox", "-R", "-n", "-r", "48000", "-c", "2", tmp, "synth", str(seconds),
                        "pluck", "C3", "pluck", "E3", "pluck", "G3", "pluck", "C4"], check=True)
    made = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", tmp, "-t",
                           str(seconds), "-ar", str(rate), "-ac", str(channels), "-c:a",
                           "pcm_f32le", path], capture_output=True)
    return path if made.returncode == 0 else None


def ladder(divarado, fmt, rate, channels):
    out = subprocess.run([divarado, "caps", fmt, "--sample-rate", str(rate), "--channels",
                          str(channels), "--json"], capture_output=True, text=True, check=True)
    rates = json.loads(out.stdout).get("bit_rates") or {}
    return {m: rates.get(m) or [] for m in MODES}


def encode(job):
    divarado, src, dst, fmt, mode, kbps = job
    p = subprocess.run([divarado, "encode", src, "-o", dst, "--format", fmt, "--mode", mode,
                        "--bitrate", str(kbps)], capture_output=True, text=True)
    if os.path.exists(dst):
        os.remove(dst)
    if p.returncode == 0:
        return None
    why = f"signal {-p.returncode} ({signal.Signals(-p.returncode).name})" \
        if p.returncode < 0 else f"exit {p.returncode}"
    last = (p.stderr.strip().splitlines() or [""])[-1]
    return f"{fmt} {mode} {kbps} {os.path.basename(src)}: {why} {last}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--divarado", required=True)
    ap.add_argument("--rates", default="22050,44100,48000")
    ap.add_argument("--channels", default="1,2,6")
    ap.add_argument("--formats", default="AAC,AAC1,AAC2")
    ap.add_argument("--kinds", default=",".join(KINDS))
    ap.add_argument("--faint-copies", type=int, default=40)
    ap.add_argument("--files", nargs="*", default=[],
                    help="real files (anything ffmpeg decodes) to sweep as well")
    ap.add_argument("--seconds", type=float, default=3)
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    a = ap.parse_args()
    kinds = a.kinds.split(",") if a.kinds else []
    kinds += [f"faintcopy{i}" for i in range(a.faint_copies)] + a.files
    if "speech" in kinds and subprocess.run(["which", "espeak-ng"],
                                            capture_output=True).returncode != 0:
        kinds.remove("speech")
    with tempfile.TemporaryDirectory(prefix="abort_sweep") as work, Pool(a.jobs) as pool:
        settings = []
        for rate in map(int, a.rates.split(",")):
            for ch in map(int, a.channels.split(",")):
                ladders = {f: ladder(a.divarado, f, rate, ch) for f in a.formats.split(",")}
                ladders = {f: r for f, r in ladders.items() if any(r.values())}
                if ladders:
                    settings.append((rate, ch, ladders))
        # The inputs, made in parallel (synthesis in Python is slow).
        made = pool.starmap(make_input, [(work, k, rate, ch, a.seconds)
                                         for rate, ch, _ in settings for k in kinds])
        jobs = []
        for n, (rate, ch, ladders) in enumerate(settings):
            inputs = [i for i in made[n * len(kinds):(n + 1) * len(kinds)] if i]
            for fmt, rates in ladders.items():
                for mode in MODES:
                    for kbps in rates[mode]:
                        for src in inputs:
                            dst = f"{work}/{len(jobs)}.aac"
                            jobs.append((a.divarado, src, dst, fmt, mode, kbps))
        print(f"{len(jobs)} encodes", flush=True)
        failed = [r for r in pool.imap_unordered(encode, jobs, chunksize=4) if r]
    for f in sorted(failed):
        print(f)
    print(f"{len(failed)} of {len(jobs)} did not end normally")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
