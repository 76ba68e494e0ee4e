#include "encoders/sbr/Qmf.h"

#include <cmath>
#include <cstring>

#include "encoders/sbr/SbrTables.h"

namespace ddat::sbr {
namespace {

// cos and sin of pi/128 (k + 1/2)(2n - 1) for each band k and folded tap n.
struct Modulation {
    float re[kQmfBands][128];
    float im[kQmfBands][128];
    Modulation() {
        for (int k = 0; k < kQmfBands; ++k)
            for (int n = 0; n < 128; ++n) {
                const double phase = M_PI / 128 * (k + 0.5) * (2 * n - 1);
                re[k][n] = float(std::cos(phase));
                im[k][n] = float(std::sin(phase));
            }
    }
};

const Modulation& Mod() {
    static const Modulation m;
    return m;
}

}  // namespace

QmfAnalysis::QmfAnalysis() {
    Mod();
}

void QmfAnalysis::Process(const float* samples, QmfSlot& out) {
    std::memmove(history_.data() + 64, history_.data(), (640 - 64) * sizeof(float));
    for (int i = 0; i < 64; ++i) history_[63 - i] = samples[i];
    const float* c = QmfWindow();
    float u[128];
    for (int n = 0; n < 128; ++n) {
        float s = 0;
        for (int j = 0; j < 5; ++j) s += history_[n + 128 * j] * c[n + 128 * j];
        u[n] = s;
    }
    const Modulation& m = Mod();
    for (int k = 0; k < kQmfBands; ++k) {
        float re = 0, im = 0;
        for (int n = 0; n < 128; ++n) {
            re += u[n] * m.re[k][n];
            im += u[n] * m.im[k][n];
        }
        out[k] = {re, im};
    }
}

}  // namespace ddat::sbr
