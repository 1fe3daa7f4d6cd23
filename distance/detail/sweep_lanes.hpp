// The vector lanes of each build of the sweep code, for maps of doubles: the few
// operations the row kernel of sweep_row_simd.hpp is written in, for 2 (the baseline
// x86-64 instruction set), 4 (AVX2) and 8 (AVX-512) doubles at once. Lane masks are
// bits, lane i bit i, whatever the instruction set keeps them in.
//
// Exactness: every operation is a load, a store, a select of whole lanes, a comparison,
// a correctly rounded addition or a minimum taken as Min (b < a ? b : a, lane by lane),
// so each lane holds what the plain code computes. A lane left out of a minimum takes no
// part in it: the AVX-512 lanes by their mask; the narrower builds turn such a lane into
// a NaN, which no comparison finds smaller, so the minimum keeps the other operand.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define TORT_SIMD_ROWS 1

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace tort::sweeps {

// Helpers carry their build's target: the caller's is not inherited.
#define TORT_LANES_BASELINE [[gnu::always_inline]] static inline
#define TORT_LANES_AVX2 [[gnu::always_inline, gnu::target("avx2")]] static inline
#define TORT_AVX512_ISA "avx2,avx512f,avx512bw,avx512vl,avx512dq"
#define TORT_LANES_AVX512 [[gnu::always_inline, gnu::target(TORT_AVX512_ISA)]] static inline

// Bit i set where 0 <= x + i < W, for i in [0, 64).
inline std::uint64_t InRow(std::int64_t x, std::int64_t W) {
    const std::int64_t a = x < 0 ? -x : 0;
    const std::int64_t b = W - x < 64 ? W - x : 64;
    if (a >= b) return 0;
    const std::uint64_t below = b == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << b) - 1;
    return below & ~((std::uint64_t{1} << a) - 1);
}

// The bytes of row[x + i] for the i in [0, 64) inside the row, 0 for the others: for the
// ends of a row, read by the narrower builds from a copy.
struct PaddedChunk {
    alignas(64) unsigned char bytes[64];

    PaddedChunk(const unsigned char* row, std::int64_t x, std::int64_t W) {
        const std::int64_t a = x < 0 ? -x : 0;
        const std::int64_t b = W - x < 64 ? W - x : 64;
        std::memset(bytes, 0, sizeof bytes);
        if (a < b) std::memcpy(bytes + a, row + x + a, static_cast<std::size_t>(b - a));
    }
};

// Lanes of a block from a row of doubles, the others fill: for the narrower builds,
// which have no masked loads of every width.
template <int N>
[[gnu::always_inline]] inline void GatherLanes(double (&out)[N], const double* p, unsigned lanes,
                                               double fill) {
    for (int i = 0; i < N; ++i)
        out[i] = ((lanes >> i) & 1) != 0 ? p[i] : fill;
}

// The baseline: SSE2, two doubles.
struct BaselineLanes {
    static constexpr int kLanes = 2;
    static constexpr unsigned kAll = 3;
    using V = __m128d;

    // All ones in the lanes whose bit is clear: a NaN there.
    alignas(16) static constexpr std::int64_t kNotIn[4][2] = {{-1, -1}, {0, -1}, {-1, 0}, {0, 0}};

    TORT_LANES_BASELINE V NotIn(unsigned bits) {
        return _mm_load_pd(reinterpret_cast<const double*>(kNotIn[bits]));
    }
    TORT_LANES_BASELINE V Splat(double d) { return _mm_set1_pd(d); }
    TORT_LANES_BASELINE V Load(const double* p) { return _mm_loadu_pd(p); }
    // The given lanes of p, fill in the others (which are not read).
    TORT_LANES_BASELINE V LoadLanes(const double* p, unsigned lanes, V fill) {
        if (lanes == kAll) return _mm_loadu_pd(p);
        alignas(16) double b[2];
        GatherLanes<2>(b, p, lanes, _mm_cvtsd_f64(fill));
        return _mm_load_pd(b);
    }
    TORT_LANES_BASELINE V Min(V a, V b) { return _mm_min_pd(b, a); }  // b < a ? b : a
    TORT_LANES_BASELINE V Add(V a, V b) { return _mm_add_pd(a, b); }
    // Lanes of a where bits are set, of b elsewhere.
    TORT_LANES_BASELINE V Select(unsigned bits, V a, V b) {
        const V notA = NotIn(bits);
        return _mm_or_pd(_mm_andnot_pd(notA, a), _mm_and_pd(notA, b));
    }
    // The minimum of acc and of v's lanes where bits are set.
    TORT_LANES_BASELINE V MinWhere(V acc, unsigned bits, V v) {
        return _mm_min_pd(_mm_or_pd(v, NotIn(bits)), acc);
    }
    // Bits of where, where a < b.
    TORT_LANES_BASELINE unsigned Less(unsigned where, V a, V b) {
        return static_cast<unsigned>(_mm_movemask_pd(_mm_cmplt_pd(a, b))) & where;
    }
    // Lane i - 1 of here, lane 0 the last of previous; lane i + 1 of here, the last lane
    // lane 0 of next.
    TORT_LANES_BASELINE V Before(V previous, V here) { return _mm_shuffle_pd(previous, here, 1); }
    TORT_LANES_BASELINE V After(V here, V next) { return _mm_shuffle_pd(here, next, 1); }
    // Stores the lanes of v that are set in lowered, inside lanes (the row's).
    TORT_LANES_BASELINE void StoreLowered(double* p, unsigned lowered, unsigned lanes, V v) {
        if (lowered == 0) return;
        if (lanes == kAll) {
            // The lanes not lowered hold the values they replace.
            _mm_storeu_pd(p, v);
            return;
        }
        alignas(16) double b[2];
        _mm_store_pd(b, v);
        for (int i = 0; i < 2; ++i)
            if (((lowered >> i) & 1) != 0) p[i] = b[i];
    }
    // Where the block's bytes are not 0.
    TORT_LANES_BASELINE unsigned NonZero(const unsigned char* p, unsigned lanes) {
        unsigned bits = 0;
        for (int i = 0; i < 2; ++i)
            if (((lanes >> i) & 1) != 0 && p[i] != 0) bits |= 1u << i;
        return bits;
    }
    // Where the 64 bytes from p are not 0.
    TORT_LANES_BASELINE std::uint64_t NonZero64(const unsigned char* p) {
        const __m128i zero = _mm_setzero_si128();
        std::uint64_t isZero = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            isZero |= static_cast<std::uint64_t>(
                          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero))))
                      << (16 * k);
        }
        return ~isZero;
    }
    // The same for x + i, of a row of W voxels: 0 outside the row.
    TORT_LANES_BASELINE std::uint64_t NonZero64InRow(const unsigned char* row, std::int64_t x,
                                                     std::int64_t W) {
        return NonZero64(PaddedChunk(row, x, W).bytes);
    }
    // A block's bits of a word of 64 voxels' bits, the block shift voxels in.
    TORT_LANES_BASELINE unsigned BlockBits(const std::uint64_t& word, std::int64_t shift) {
        return static_cast<unsigned>(word >> shift) & kAll;
    }
};

// AVX2: four doubles.
struct Avx2Lanes {
    static constexpr int kLanes = 4;
    static constexpr unsigned kAll = 15;
    using V = __m256d;

    alignas(32) static constexpr std::int64_t kNotIn[16][4] = {
        {-1, -1, -1, -1}, {0, -1, -1, -1}, {-1, 0, -1, -1}, {0, 0, -1, -1},
        {-1, -1, 0, -1},  {0, -1, 0, -1},  {-1, 0, 0, -1},  {0, 0, 0, -1},
        {-1, -1, -1, 0},  {0, -1, -1, 0},  {-1, 0, -1, 0},  {0, 0, -1, 0},
        {-1, -1, 0, 0},   {0, -1, 0, 0},   {-1, 0, 0, 0},   {0, 0, 0, 0}};

    TORT_LANES_AVX2 V NotIn(unsigned bits) {
        return _mm256_load_pd(reinterpret_cast<const double*>(kNotIn[bits]));
    }
    TORT_LANES_AVX2 V Splat(double d) { return _mm256_set1_pd(d); }
    TORT_LANES_AVX2 V Load(const double* p) { return _mm256_loadu_pd(p); }
    TORT_LANES_AVX2 V LoadLanes(const double* p, unsigned lanes, V fill) {
        if (lanes == kAll) return _mm256_loadu_pd(p);
        const __m256i in = _mm256_castpd_si256(_mm256_xor_pd(NotIn(lanes), NotIn(0)));
        return _mm256_blendv_pd(fill, _mm256_maskload_pd(p, in), _mm256_castsi256_pd(in));
    }
    TORT_LANES_AVX2 V Min(V a, V b) { return _mm256_min_pd(b, a); }
    TORT_LANES_AVX2 V Add(V a, V b) { return _mm256_add_pd(a, b); }
    TORT_LANES_AVX2 V Select(unsigned bits, V a, V b) {
        return _mm256_blendv_pd(a, b, NotIn(bits));
    }
    TORT_LANES_AVX2 V MinWhere(V acc, unsigned bits, V v) {
        return _mm256_min_pd(_mm256_or_pd(v, NotIn(bits)), acc);
    }
    TORT_LANES_AVX2 unsigned Less(unsigned where, V a, V b) {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LT_OQ))) & where;
    }
    TORT_LANES_AVX2 V Before(V previous, V here) {
        return __builtin_shufflevector(previous, here, 3, 4, 5, 6);
    }
    TORT_LANES_AVX2 V After(V here, V next) {
        return __builtin_shufflevector(here, next, 1, 2, 3, 4);
    }
    TORT_LANES_AVX2 void StoreLowered(double* p, unsigned lowered, unsigned lanes, V v) {
        if (lowered == 0) return;
        if (lanes == kAll) {
            _mm256_storeu_pd(p, v);
            return;
        }
        alignas(32) double b[4];
        _mm256_store_pd(b, v);
        for (int i = 0; i < 4; ++i)
            if (((lowered >> i) & 1) != 0) p[i] = b[i];
    }
    TORT_LANES_AVX2 unsigned NonZero(const unsigned char* p, unsigned lanes) {
        if (lanes != kAll) {
            unsigned bits = 0;
            for (int i = 0; i < 4; ++i)
                if (((lanes >> i) & 1) != 0 && p[i] != 0) bits |= 1u << i;
            return bits;
        }
        std::uint32_t word;
        std::memcpy(&word, p, sizeof word);
        const __m128i b = _mm_cvtsi32_si128(static_cast<int>(word));
        const auto zero =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, _mm_setzero_si128())));
        return ~zero & kAll;
    }
    TORT_LANES_AVX2 std::uint64_t NonZero64(const unsigned char* p) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const auto zlo =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, zero)));
        const auto zhi =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, zero)));
        return ~(std::uint64_t{zlo} | (std::uint64_t{zhi} << 32));
    }
    TORT_LANES_AVX2 std::uint64_t NonZero64InRow(const unsigned char* row, std::int64_t x,
                                                 std::int64_t W) {
        return NonZero64(PaddedChunk(row, x, W).bytes);
    }
    TORT_LANES_AVX2 unsigned BlockBits(const std::uint64_t& word, std::int64_t shift) {
        return static_cast<unsigned>(word >> shift) & kAll;
    }
};

// AVX-512: eight doubles, and masks in mask registers.
struct Avx512Lanes {
    static constexpr int kLanes = 8;
    static constexpr unsigned kAll = 255;
    using V = __m512d;

    TORT_LANES_AVX512 V Splat(double d) { return _mm512_set1_pd(d); }
    TORT_LANES_AVX512 V Load(const double* p) { return _mm512_loadu_pd(p); }
    TORT_LANES_AVX512 V LoadLanes(const double* p, unsigned lanes, V fill) {
        return _mm512_mask_loadu_pd(fill, static_cast<__mmask8>(lanes), p);
    }
    // (The intrinsic's undefined pass-through lanes would trip the warnings.)
    TORT_LANES_AVX512 V Min(V a, V b) { return b < a ? b : a; }
    TORT_LANES_AVX512 V Add(V a, V b) { return _mm512_add_pd(a, b); }
    TORT_LANES_AVX512 V Select(unsigned bits, V a, V b) {
        return _mm512_mask_blend_pd(static_cast<__mmask8>(bits), b, a);
    }
    TORT_LANES_AVX512 V MinWhere(V acc, unsigned bits, V v) {
        return _mm512_mask_min_pd(acc, static_cast<__mmask8>(bits), v, acc);
    }
    TORT_LANES_AVX512 unsigned Less(unsigned where, V a, V b) {
        return _mm512_mask_cmp_pd_mask(static_cast<__mmask8>(where), a, b, _CMP_LT_OQ);
    }
    TORT_LANES_AVX512 V Before(V previous, V here) {
        return __builtin_shufflevector(previous, here, 7, 8, 9, 10, 11, 12, 13, 14);
    }
    TORT_LANES_AVX512 V After(V here, V next) {
        return __builtin_shufflevector(here, next, 1, 2, 3, 4, 5, 6, 7, 8);
    }
    TORT_LANES_AVX512 void StoreLowered(double* p, unsigned lowered, unsigned, V v) {
        _mm512_mask_storeu_pd(p, static_cast<__mmask8>(lowered), v);
    }
    TORT_LANES_AVX512 unsigned NonZero(const unsigned char* p, unsigned lanes) {
        const __m128i bytes = _mm_maskz_loadu_epi8(static_cast<__mmask16>(lanes), p);
        return _mm_test_epi8_mask(bytes, bytes);
    }
    TORT_LANES_AVX512 std::uint64_t NonZero64(const unsigned char* p) {
        const __m512i bytes = _mm512_loadu_si512(p);
        return _mm512_test_epi8_mask(bytes, bytes);
    }
    TORT_LANES_AVX512 std::uint64_t NonZero64InRow(const unsigned char* row, std::int64_t x,
                                                   std::int64_t W) {
        const __m512i bytes = _mm512_maskz_loadu_epi8(InRow(x, W), row + x);
        return _mm512_test_epi8_mask(bytes, bytes);
    }
    // The block's byte of the word, read as a byte (shift is a multiple of 8).
    TORT_LANES_AVX512 unsigned BlockBits(const std::uint64_t& word, std::int64_t shift) {
        return reinterpret_cast<const unsigned char*>(&word)[shift / 8];
    }
};

}  // namespace tort::sweeps

#endif
