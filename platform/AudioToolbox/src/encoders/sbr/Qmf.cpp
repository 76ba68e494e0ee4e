/*
 * Turns each block of 64 samples into one complex value for each of 64 bands. Process shifts the
 * block into a history of 640 samples, weights that with QmfWindow, folds it to 128 values and
 * runs an inverse DFT with constants from one Plan shared by all instances. The history is the
 * only state kept between calls, so blocks must arrive in order.
 */
#include "encoders/sbr/Qmf.h"

#include <cmath>
#include <cstring>

#include "encoders/sbr/SbrTables.h"

namespace ddat::sbr {
namespace {

constexpr int kN = 128;

// X[k] = sum_n u[n] exp(i pi (k + 1/2)(2n - 1) / 128) as a 128-point inverse DFT between a
// twiddle before (exp(i pi n / 128)) and one after (exp(-i pi (k + 1/2) / 128)).
struct Plan {
    std::complex<float> pre[kN];
    std::complex<float> post[kQmfBands];
    std::complex<float> twiddle[kN / 2];
    int reverse[kN];
    Plan() {
        for (int n = 0; n < kN; ++n) pre[n] = std::polar(1.0, M_PI * n / kN);
        for (int k = 0; k < kQmfBands; ++k) post[k] = std::polar(1.0, -M_PI * (k + 0.5) / kN);
        for (int i = 0; i < kN / 2; ++i) twiddle[i] = std::polar(1.0, 2 * M_PI * i / kN);
        for (int i = 0; i < kN; ++i) {
            int r = 0;
            // Seven bits index 128 points, so i = 1 goes to 64 and i = 3 to 96; input stored in
            // this order leaves the in-place stages in natural order.
            for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1) << (6 - b);
            reverse[i] = r;
        }
    }
};

const Plan& GetPlan() {
    static const Plan plan;
    return plan;
}

}  // namespace

QmfAnalysis::QmfAnalysis() {
    GetPlan();
}

void QmfAnalysis::Process(const float* samples, QmfSlot& out) {
    // The ranges overlap, which memcpy would not allow.
    std::memmove(history_.data() + 64, history_.data(), (640 - 64) * sizeof(float));
    for (int i = 0; i < 64; ++i) history_[63 - i] = samples[i];
    const float* c = QmfWindow();
    const Plan& p = GetPlan();
    std::complex<float> a[kN];
    for (int n = 0; n < kN; ++n) {
        float u = 0;
        for (int j = 0; j < 5; ++j) u += history_[n + 128 * j] * c[n + 128 * j];
        a[p.reverse[n]] = u * p.pre[n];
    }
    // Radix-2 inverse DFT, in place.
    for (int len = 2; len <= kN; len <<= 1) {
        const int step = kN / len;
        for (int i = 0; i < kN; i += len)
            for (int k = 0; k < len / 2; ++k) {
                const std::complex<float> v = a[i + k + len / 2] * p.twiddle[k * step];
                a[i + k + len / 2] = a[i + k] - v;
                a[i + k] += v;
            }
    }
    for (int k = 0; k < kQmfBands; ++k) out[k] = a[k] * p.post[k];
}

}  // namespace ddat::sbr
