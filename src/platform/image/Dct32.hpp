#pragma once

#include <array>
#include <cstddef>

namespace veradon {

// The unnormalized 32-point DCT of type II: X[k] = Σ_{n=0}^{31} x[n] · cos(π · k · (2n + 1) / 64).
// The cosine table is prepared once by the constructor and only read afterwards, so one instance
// may be shared by any number of threads. The sums run over n in ascending order in double
// precision with no fused operations, so a transform gives the same bits on every machine.
class Dct32 {
public:
    static constexpr std::size_t kCount = 32;

    Dct32();

    // Transforms the 32 values input[0], input[stride], ... and writes the first `outputCount`
    // coefficients to output[0], output[outputStride], ... (coefficients past it are not needed by
    // every caller and are skipped; the ones written do not depend on it). Input and output must
    // not overlap.
    void transform(const double* input, std::size_t inputStride, double* output, std::size_t outputStride,
                   std::size_t outputCount = kCount) const;

    // cos(π · k · (2n + 1) / 64), as the transform uses it.
    double cosine(std::size_t k, std::size_t n) const { return table_[k * kCount + n]; }

private:
    std::array<double, kCount * kCount> table_{};
};

} // namespace veradon
