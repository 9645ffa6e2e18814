#include "platform/image/Dct32.hpp"

#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace veradon {

namespace {

// cos(π · m / 64) for m = 0...32, each the double nearest to the exact value. Every entry of the
// table is one of these up to sign; taking them from constants rather than from std::cos keeps the
// table (and so every hash) identical whatever C library the program runs on.
constexpr double kQuarterWave[33] = {
    1.0, 0.9987954562051724, 0.9951847266721969, 0.989176509964781,
    0.9807852804032304, 0.970031253194544, 0.9569403357322088, 0.9415440651830208,
    0.9238795325112867, 0.9039892931234433, 0.881921264348355, 0.8577286100002721,
    0.8314696123025452, 0.8032075314806449, 0.773010453362737, 0.7409511253549591,
    0.7071067811865476, 0.6715589548470184, 0.6343932841636455, 0.5956993044924334,
    0.5555702330196022, 0.5141027441932218, 0.47139673682599764, 0.4275550934302821,
    0.3826834323650898, 0.33688985339222005, 0.2902846772544624, 0.2429801799032639,
    0.19509032201612828, 0.14673047445536175, 0.0980171403295606, 0.049067674327418015,
    0.0,
};

// cos(π · j / 64) for any j >= 0, by the symmetries of the cosine.
double cosineOfStep(std::size_t j) {
    j %= 128;
    if (j > 64) j = 128 - j;
    return j > 32 ? -kQuarterWave[64 - j] : kQuarterWave[j];
}

} // namespace

Dct32::Dct32() {
    for (std::size_t k = 0; k < kCount; ++k) {
        for (std::size_t n = 0; n < kCount; ++n) table_[k * kCount + n] = cosineOfStep(k * (2 * n + 1));
    }
}

void Dct32::transform(const double* input, std::size_t inputStride, double* output, std::size_t outputStride,
                      std::size_t outputCount) const {
    if (outputCount > kCount) outputCount = kCount;
    for (std::size_t k = 0; k < outputCount; ++k) {
        const double* cosines = table_.data() + k * kCount;
        double sum = 0.0;
        for (std::size_t n = 0; n < kCount; ++n) {
            // Product and sum as separate roundings: no fused multiply-add, same bits everywhere.
            const double term = input[n * inputStride] * cosines[n];
            sum += term;
        }
        output[k * outputStride] = sum;
    }
}

} // namespace veradon
