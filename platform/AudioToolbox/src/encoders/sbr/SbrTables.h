// The fixed data of spectral band replication: the QMF prototype window and the Huffman
// codebooks of envelope and noise-floor deltas.
#pragma once

#include <cstdint>

namespace ddat::sbr {

// A codebook for the values -lav..lav (index value + lav): codewords right-aligned, and their
// lengths.
struct Codebook {
    const uint32_t* codes;
    const uint8_t* bits;
    int lav;
};

// The codebooks by use. Level tables code envelopes and noise floors of uncoupled channels and
// the level of coupled pairs; balance tables the balance of coupled pairs.
enum class Book {
    kEnvTime15,
    kEnvFreq15,
    kBalTime15,
    kBalFreq15,
    kEnvTime30,
    kEnvFreq30,
    kBalTime30,
    kBalFreq30,
    kNoiseTime,
    kNoiseBalTime,
};
const Codebook& GetBook(Book book);

// The 640-tap prototype window of the QMF banks, with the sign changes every 128 taps that
// the bank's modulation expects.
const float* QmfWindow();

}  // namespace ddat::sbr
