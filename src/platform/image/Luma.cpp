#include "platform/image/Luma.hpp"

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace veradon::image {

namespace {

#ifdef __SSE2__

// The weighted sums 299·R + 587·G + 114·B of the four pixels at `rgb` (reads 16 bytes, 12 used).
// Each pixel's three bytes are spread to four 16-bit lanes [R G B x]; pmaddwd with [299 587 114 0]
// gives the pairs 299·R + 587·G and 114·B as 32-bit lanes, which are then added.
__m128i weightedSums(const std::uint8_t* rgb, __m128i weights) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
    const __m128i pixels01 = _mm_unpacklo_epi8(bytes, zero);                   // R0 G0 B0 R1 G1 B1 R2 G2
    const __m128i pixels23 = _mm_unpacklo_epi8(_mm_srli_si128(bytes, 6), zero); // R2 G2 B2 R3 G3 B3 R4 G4
    // Keep the low half and the high half of the same lanes moved up by one: R0 G0 B0 R1 R1 G1 B1 R2.
    const auto spread = [](__m128i words) {
        return _mm_castpd_si128(
            _mm_shuffle_pd(_mm_castsi128_pd(words), _mm_castsi128_pd(_mm_slli_si128(words, 2)), 2));
    };
    const __m128 pairs01 = _mm_castsi128_ps(_mm_madd_epi16(spread(pixels01), weights));
    const __m128 pairs23 = _mm_castsi128_ps(_mm_madd_epi16(spread(pixels23), weights));
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Luma of 16 pixels at a time; returns how many pixels it converted (a multiple of 16, leaving
// at least the last 16 bytes of the input to the scalar loop, as each step reads 4 bytes ahead).
// The division by 1000 of v = weighted sum + 500 ≤ 255,500 is done as floor(floor(v / 8) / 125),
// and x / 125 for x = floor(v / 8) ≤ 31,937 as (x · 33,555) >> 22: 33,555 · 125 = 2^22 + 71, so
// x · 33,555 / 2^22 = x / 125 + 71·x / (125 · 2^22), whose excess 71·x / 2^22 < 71 · 31,937 / 2^22
// < 0.55 < 1 cannot lift the fraction r / 125 (r ≤ 124) over the next integer. The product's
// high 16 bits come from pmulhuw, then >> 6. A test compares every colour with `luma`.
std::size_t grayscaleBlocks(const std::uint8_t* rgb, std::uint8_t* out, std::size_t pixels) {
    const __m128i weights = _mm_setr_epi16(299, 587, 114, 0, 299, 587, 114, 0);
    const __m128i half = _mm_set1_epi32(500);
    const __m128i reciprocal = _mm_set1_epi16(static_cast<short>(33555));
    const auto eighths = [&](const std::uint8_t* p) {
        return _mm_srli_epi32(_mm_add_epi32(weightedSums(p, weights), half), 3);
    };
    const auto thousandths = [&](__m128i low, __m128i high) {
        return _mm_srli_epi16(_mm_mulhi_epu16(_mm_packs_epi32(low, high), reciprocal), 6);
    };
    std::size_t i = 0;
    for (; 3 * (i + 16) + 4 <= 3 * pixels; i += 16) {
        const std::uint8_t* p = rgb + 3 * i;
        const __m128i first = thousandths(eighths(p), eighths(p + 12));
        const __m128i second = thousandths(eighths(p + 24), eighths(p + 36));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(first, second));
    }
    return i;
}

#else

std::size_t grayscaleBlocks(const std::uint8_t*, std::uint8_t*, std::size_t) { return 0; }

#endif

} // namespace

Bitmap grayscale(const Bitmap& bitmap) {
    if (bitmap.format() == PixelFormat::gray8) return bitmap;
    Bitmap gray(bitmap.width(), bitmap.height(), PixelFormat::gray8);
    const std::uint8_t* rgb = bitmap.data();
    std::uint8_t* out = gray.data();
    const std::size_t pixels = gray.bytes().size();
    for (std::size_t i = grayscaleBlocks(rgb, out, pixels); i < pixels; ++i) {
        out[i] = luma(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    }
    return gray;
}

} // namespace veradon::image
