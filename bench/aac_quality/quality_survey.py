#!/usr/bin/env python3
"""The noise-to-mask ratio of our AAC, HE-AAC and HE-AAC v2 beside Opus, on synthesised music.

No real music is in the repository, so the material is made here: a band (bass, chords, kick,
snare and hi-hats, panned), castanets over a quiet room, a wide string pad with vibrato, a
dense applause of clicks, wide pink noise, and speech (espeak-ng, where it is installed), 10 s
each, stereo at 48 kHz. Each is encoded by `divarado encode` (AAC, AAC1, AAC2) and by ffmpeg's
libopus (the reference row), decoded by ffmpeg and measured by aac_nmr (bench/aac_quality/
Nmr.cpp: quarter-Bark bands, spreading, threshold in quiet, phase-blind above 5 kHz). LC at a
rate our encoder does not offer (24 kbit/s stereo) is ffmpeg's native AAC, marked so.

  bench/aac_quality/quality_survey.py --divarado build/tools/divarado/divarado \\
      --nmr build/bench/aac_quality/aac_nmr [--rates 24,32,48] [--jobs 8] [--keep DIR]

Prints a Markdown table: for each signal and rate, each codec's overall NMR (dB; lower is
better, below 0 the noise is masked on average), with the median frame's NMR after a slash.
"""
import argparse
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
from multiprocessing import Pool

RATE = 48000
SECONDS = 10


def write_wav(path, left, right):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        frames = bytearray()
        for a, b in zip(left, right):
            frames += struct.pack("<hh", int(max(-1, min(1, a)) * 32767),
                                  int(max(-1, min(1, b)) * 32767))
        w.writeframes(bytes(frames))


class Noise:
    """Deterministic white and one-pole filtered noise."""

    def __init__(self, seed):
        self.r = random.Random(seed)
        self.lp = 0.0

    def white(self):
        return self.r.uniform(-1, 1)

    def high(self):  # white less its low-passed part: a bright noise for hats and clicks
        w = self.white()
        self.lp += 0.3 * (w - self.lp)
        return w - self.lp


def band():
    n = RATE * SECONDS
    left, right = [0.0] * n, [0.0] * n
    beat = RATE // 2  # 120 bpm
    noise = Noise(1)
    roots = [110.0, 87.31, 130.81, 98.0]  # A2 F2 C3 G2

    def add(at, samples, pan):
        gl, gr = math.cos(pan * math.pi / 2), math.sin(pan * math.pi / 2)
        for i, v in enumerate(samples):
            if at + i < n:
                left[at + i] += gl * v
                right[at + i] += gr * v

    for bar in range(SECONDS // 2):
        root = roots[bar % 4]
        start = bar * 4 * beat
        # Chords: four harmonic tones, a slow decay each, spread across the image.
        for k, ratio in enumerate((2.0, 2.52, 3.0, 4.0)):
            f = root * ratio
            tone = [0.05 * math.exp(-i / (1.2 * RATE)) *
                    sum(math.sin(2 * math.pi * f * h * i / RATE) / h for h in (1, 2, 3, 5))
                    for i in range(4 * beat)]
            add(start, tone, 0.2 + 0.2 * k)
        for b in range(4):
            at = start + b * beat
            # Bass on every beat.
            add(at, [0.18 * math.exp(-i / (0.25 * RATE)) *
                     (math.sin(2 * math.pi * root * i / RATE) +
                      0.4 * math.sin(4 * math.pi * root * i / RATE)) for i in range(beat)], 0.5)
            if b % 2 == 0:  # kick
                add(at, [0.5 * math.exp(-i / (0.08 * RATE)) *
                         math.sin(2 * math.pi * (45 + 60 * math.exp(-i / 1500.0)) * i / RATE)
                         for i in range(beat // 2)], 0.5)
            else:  # snare: a tone and a burst of noise
                add(at, [0.3 * math.exp(-i / (0.05 * RATE)) *
                         (0.5 * math.sin(2 * math.pi * 190 * i / RATE) + noise.white())
                         for i in range(beat // 2)], 0.45)
            for h in range(2):  # hats on the eighths, to the right
                add(at + h * beat // 2, [0.12 * math.exp(-i / (0.015 * RATE)) * noise.high()
                                         for i in range(beat // 4)], 0.75)
    return left, right


def castanets():
    n = RATE * SECONDS
    noise = Noise(2)
    left = [0.0005 * noise.white() for _ in range(n)]
    right = [0.0005 * noise.white() for _ in range(n)]
    at = int(0.2 * RATE)
    r = random.Random(3)
    while at + RATE // 10 < n:
        for i in range(int(0.02 * RATE)):
            v = 0.6 * math.exp(-i / (0.003 * RATE)) * noise.high()
            left[at + i] += v
            right[at + i] += 0.7 * v
        at += int(RATE * r.choice((0.09, 0.12, 0.18, 0.25)))
    return left, right


def strings():
    n = RATE * SECONDS
    notes = [196.0, 246.94, 293.66, 392.0, 493.88]
    left, right = [0.0] * n, [0.0] * n
    for k, f in enumerate(notes):
        phase_l = phase_r = 0.0
        for i in range(n):
            t = i / RATE
            vib = 1 + 0.004 * math.sin(2 * math.pi * (5 + 0.3 * k) * t + k)
            phase_l += 2 * math.pi * f * vib / RATE
            phase_r += 2 * math.pi * f * vib * 1.0007 / RATE
            env = 0.04 * (0.6 + 0.4 * math.sin(2 * math.pi * 0.2 * t + k))
            left[i] += env * sum(math.sin(h * phase_l) / h for h in (1, 2, 3, 4, 6))
            right[i] += env * sum(math.sin(h * phase_r + 0.3 * h) / h for h in (1, 2, 3, 4, 6))
    return left, right


def applause():
    n = RATE * SECONDS
    noise = Noise(4)
    left, right = [0.0] * n, [0.0] * n
    r = random.Random(5)
    for _ in range(SECONDS * 300):
        at = r.randrange(n - 400)
        pan = r.random()
        amp = 0.15 * r.random()
        for i in range(300):
            v = amp * math.exp(-i / 40.0) * noise.high()
            left[at + i] += (1 - pan) * v
            right[at + i] += pan * v
    return left, right


def pink():
    noise = [Noise(6), Noise(7)]
    out = []
    for c in range(2):
        b = [0.0] * 7
        ch = []
        for _ in range(RATE * SECONDS):
            w = noise[c].white()
            b[0] = 0.99886 * b[0] + w * 0.0555179
            b[1] = 0.99332 * b[1] + w * 0.0750759
            b[2] = 0.96900 * b[2] + w * 0.1538520
            b[3] = 0.86650 * b[3] + w * 0.3104856
            b[4] = 0.55000 * b[4] + w * 0.5329522
            b[5] = -0.7616 * b[5] - w * 0.0168980
            p = sum(b[:6]) + b[6] + w * 0.5362
            b[6] = w * 0.115926
            ch.append(0.05 * p)
        out.append(ch)
    # Partly correlated: a wide image with a centre.
    left = [a + 0.5 * b for a, b in zip(out[0], out[1])]
    right = [b + 0.5 * a for a, b in zip(out[0], out[1])]
    return left, right


TEXT = ("The quick brown fox jumps over the lazy dog. She sells sea shells by the sea shore, "
        "and the shells she sells are surely seashells. Peter Piper picked a peck of pickled "
        "peppers.")


def speech(work):
    if not shutil.which("espeak-ng"):
        return None
    raw = os.path.join(work, "speech-raw.wav")
    subprocess.run(["espeak-ng", "-s", "150", "-w", raw, TEXT], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out = os.path.join(work, "speech.wav")
    # Stereo at 48 kHz, the right a little later and softer (a room), 10 s.
    # -R -D: the same samples every run (no random dither).
    subprocess.run(["sox", "-R", "-D", raw, "-r", str(RATE), "-b", "16", out, "remix", "1",
                    "1v0.8",
                    "delay", "0", "0.0007", "pad", "0", "10", "trim", "0", str(SECONDS)],
                   check=True)
    return out


SIGNALS = {"band": band, "castanets": castanets, "strings": strings, "applause": applause,
           "pink": pink}


def make_signal(args):
    name, work = args
    path = os.path.join(work, name + ".wav")
    if name == "speech":
        return name, speech(work)
    left, right = SIGNALS[name]()
    write_wav(path, left, right)
    return name, path


def f32(src, dst):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", src, "-ac", "2", "-ar",
                    str(RATE), "-f", "f32le", "-y", dst], check=True)


def lc_rates(divarado):
    out = subprocess.run([divarado, "caps", "AAC", "--sample-rate", str(RATE), "--channels",
                          "2", "--json"], capture_output=True, text=True).stdout
    start = out.find('"cbr":[')
    if start < 0:
        return set()
    return {int(v) for v in out[start + 7:out.find("]", start)].split(",") if v}


def measure(job):
    name, wav, codec, kbps, opts = job
    work = os.path.dirname(wav)
    tag = f"{name}-{codec}-{kbps}"
    enc = os.path.join(work, tag + (".opus" if codec == "Opus" else ".aac"))
    if codec == "Opus":
        cmd = ["ffmpeg", "-nostdin", "-v", "error", "-i", wav, "-c:a", "libopus", "-b:a",
               f"{kbps}k", "-y", enc]
    elif codec == "AAC (ffmpeg)":
        cmd = ["ffmpeg", "-nostdin", "-v", "error", "-i", wav, "-c:a", "aac", "-b:a", f"{kbps}k",
               "-f", "adts", "-y", enc]
    else:
        cmd = [opts["divarado"], "-q", "encode", wav, "-o", enc, "--format", codec,
               "--bitrate", str(kbps)]
    if subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
        return job, None
    dec = enc + ".f32"
    f32(enc, dec)
    r = subprocess.run([opts["nmr"], "--rate", str(RATE), "--channels", "2", wav + ".f32", dec],
                       capture_output=True, text=True)
    if r.returncode:
        return job, None
    parts = r.stdout.split()
    return job, (float(parts[1]), float(parts[3]), float(parts[5]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--divarado", required=True)
    ap.add_argument("--nmr", required=True)
    ap.add_argument("--rates", default="24,32,48")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--keep")
    a = ap.parse_args()
    work = a.keep or tempfile.mkdtemp(prefix="aac-quality-")
    os.makedirs(work, exist_ok=True)
    names = list(SIGNALS) + ["speech"]
    with Pool(a.jobs) as pool:
        made = [(n, p) for n, p in pool.map(make_signal, [(n, work) for n in names]) if p]
    for _, p in made:
        f32(p, p + ".f32")
    rates = [int(v) for v in a.rates.split(",")]
    offered = lc_rates(a.divarado)
    opts = {"divarado": a.divarado, "nmr": a.nmr}
    codecs = ["AAC", "AAC1", "AAC2", "Opus"]
    jobs = []
    for name, wav in made:
        for kbps in rates:
            for codec in codecs:
                c = codec if codec != "AAC" or kbps in offered else "AAC (ffmpeg)"
                jobs.append((name, wav, c, kbps, opts))
    with Pool(a.jobs) as pool:
        results = pool.map(measure, jobs)
    table = {}
    for (name, _, codec, kbps, _), r in results:
        table[(name, kbps, "AAC" if codec.startswith("AAC (") else codec)] = (r, codec)
    print("| signal | kbit/s | " + " | ".join(codecs) + " |")
    print("|---|---|" + "---|" * len(codecs))
    means = {}
    for name, _ in made:
        for kbps in rates:
            cells = []
            for codec in codecs:
                r, used = table.get((name, kbps, codec), (None, codec))
                if r is None:
                    cells.append("-")
                    continue
                means.setdefault((kbps, codec), []).append(r[0])
                mark = "*" if used != codec else ""
                cells.append(f"{r[0]:.1f} / {r[1]:.1f}{mark}")
            print(f"| {name} | {kbps} | " + " | ".join(cells) + " |")
    for kbps in rates:
        cells = []
        for codec in codecs:
            v = means.get((kbps, codec))
            cells.append(f"{sum(v) / len(v):.1f}" if v else "-")
        print(f"| mean | {kbps} | " + " | ".join(cells) + " |")
    if not a.keep:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
