/*
 * Falcon's real-number layer on the processor's own IEEE-754 binary64 arithmetic.
 *
 * PQClean's Falcon sources include "fpr.h" for the `fpr` type and the fpr_* operations; the
 * build compiles them against this file instead of PQClean's integer emulation. Every operation
 * gives the bit pattern the emulated layer gives for every finite operand the Falcon code can
 * produce: its arithmetic is binary64 with round-to-nearest-even, and so is SSE2's, as long as
 * nothing is fused (-ffp-contract=off), nothing is evaluated in x87 extended precision
 * (-mfpmath=sse) and nothing is reassociated (no fast-math). Where the emulation treats a signed
 * zero differently from IEEE-754 (halving, square root, division, floor, comparison), the
 * difference is reproduced here. The emulation flushes results below 2^-1022 to zero and gives
 * unspecified bits on overflow, where SSE2 gives subnormals and infinities; Falcon's values stay
 * far inside that range.
 *
 * The constants and the two tables hold the same bit patterns as the emulated layer's.
 */
#ifndef BREVANE_FPR_NATIVE_H
#define BREVANE_FPR_NATIVE_H

#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

#if !defined(__SSE2_MATH__) || defined(__FAST_MATH__)
#error "the native Falcon real-number layer needs SSE2 arithmetic (-msse2 -mfpmath=sse), no fast-math"
#endif

/* A struct rather than a bare double, so that any use of C operators on an fpr is an error. */
typedef struct {
  double v;
} fpr;

static inline fpr FPR(double v) {
  fpr x;
  x.v = v;
  return x;
}

static inline uint64_t fpr_bits_(fpr x) {
  uint64_t b;
  memcpy(&b, &x.v, sizeof b);
  return b;
}

static inline int fpr_is_negative_zero_(fpr x) { return fpr_bits_(x) == ((uint64_t)1 << 63); }
static inline int fpr_is_positive_zero_(fpr x) { return fpr_bits_(x) == 0; }

static const fpr fpr_q = {0x1.8008p+13};
static const fpr fpr_inverse_of_q = {0x1.554e39097a782p-14};
static const fpr fpr_inv_2sqrsigma0 = {0x1.34f8bc183bbc2p-3};
static const fpr fpr_inv_sigma[] = {
    {0.0},
    {0x1.c48eb7e24169ap-8},
    {0x1.be50a548caed9p-8},
    {0x1.b852ee09e762cp-8},
    {0x1.afc5ed3cada36p-8},
    {0x1.a7b3b0976b3edp-8},
    {0x1.a011282ca9c98p-8},
    {0x1.98d49ce5f2736p-8},
    {0x1.91f57c56ed9eep-8},
    {0x1.8b6c2de64c7cap-8},
    {0x1.8531ef6311ae3p-8},
};
static const fpr fpr_sigma_min[] = {
    {0.0},
    {0x1.1dd380644568bp+0},
    {0x1.21d2edcad8626p+0},
    {0x1.25c46e1aa7c7ap+0},
    {0x1.2b95c574afb25p+0},
    {0x1.314abc7fe22b6p+0},
    {0x1.36e4e3475d7c3p+0},
    {0x1.3c65a66a1c224p+0},
    {0x1.41ce5358cb3a0p+0},
    {0x1.47201bf1f7a75p+0},
    {0x1.4c5c19990c764p+0},
};
static const fpr fpr_log2 = {0x1.62e42fefa39efp-1};
static const fpr fpr_inv_log2 = {0x1.71547652b82fep+0};
static const fpr fpr_bnorm_max = {0x1.06d9a5fd8adacp+14};
static const fpr fpr_zero = {0.0};
static const fpr fpr_one = {1.0};
static const fpr fpr_two = {2.0};
static const fpr fpr_onehalf = {0.5};
static const fpr fpr_invsqrt2 = {0x1.6a09e667f3bcdp-1};
static const fpr fpr_invsqrt8 = {0x1.6a09e667f3bcdp-2};
static const fpr fpr_ptwo31 = {0x1p+31};
static const fpr fpr_ptwo31m1 = {0x1.fffffffcp+30};
static const fpr fpr_mtwo31m1 = {-0x1.fffffffcp+30};
/* 2^63 - 1 is not a binary64 value: both bounds round to 2^63, as in the emulated layer. */
static const fpr fpr_ptwo63m1 = {0x1p+63};
static const fpr fpr_mtwo63m1 = {-0x1p+63};
static const fpr fpr_ptwo63 = {0x1p+63};

/* Conversion rounds to nearest, ties to even (SSE2's default rounding mode). */
static inline fpr fpr_of(int64_t i) { return FPR((double)i); }

/* Callers keep |x| below 2^63. */
static inline int64_t fpr_rint(fpr x) { return _mm_cvtsd_si64(_mm_set_sd(x.v)); }

static inline int64_t fpr_trunc(fpr x) { return _mm_cvttsd_si64(_mm_set_sd(x.v)); }

/* The emulated floor takes -0 to -1; kept so that the sampler draws the same values. Branch
   free: the sampler floors secret values. */
static inline int64_t fpr_floor(fpr x) {
  int64_t r = fpr_trunc(x);
  return r - (int64_t)((x.v < (double)r) | fpr_is_negative_zero_(x));
}

static inline fpr fpr_add(fpr x, fpr y) { return FPR(x.v + y.v); }
static inline fpr fpr_sub(fpr x, fpr y) { return FPR(x.v - y.v); }
static inline fpr fpr_neg(fpr x) { return FPR(-x.v); }
static inline fpr fpr_mul(fpr x, fpr y) { return FPR(x.v * y.v); }
static inline fpr fpr_sqr(fpr x) { return FPR(x.v * x.v); }
/* The emulated quotient of a zero is +0 whatever the signs; adding +0 does the same here. */
static inline fpr fpr_div(fpr x, fpr y) { return FPR(x.v / y.v + 0.0); }
static inline fpr fpr_inv(fpr x) { return FPR(1.0 / x.v); }
static inline fpr fpr_double(fpr x) { return FPR(x.v + x.v); }

/* Adding +0 turns the -0 that halving -0 gives into the emulated layer's +0 and leaves every
   other value alone. */
static inline fpr fpr_half(fpr x) { return FPR(x.v * 0.5 + 0.0); }

/* The emulated square root ignores the sign bit, so sqrt(-0) is +0 there. */
static inline fpr fpr_sqrt(fpr x) {
  const __m128d magnitude = _mm_andnot_pd(_mm_set_sd(-0.0), _mm_set_sd(x.v));
  return FPR(_mm_cvtsd_f64(_mm_sqrt_sd(magnitude, magnitude)));
}

/* The emulated comparison orders -0 below +0. */
static inline int fpr_lt(fpr x, fpr y) {
  return (x.v < y.v) | (fpr_is_negative_zero_(x) & fpr_is_positive_zero_(y));
}

/*
 * 2^63 * ccs * exp(-x) for 0 <= x <= ln 2 and 0 <= ccs <= 1: the same fixed-point polynomial
 * (FACCT's coefficients scaled by 2^63) as the emulated layer, so that the sampler's rejection
 * test sees the same bits. The emulation assembles each high product from 32-bit halves; that is
 * exactly the upper half of the 128-bit product taken here.
 */
__extension__ typedef unsigned __int128 fpr_u128_;

static inline uint64_t fpr_mulhi_(uint64_t a, uint64_t b) {
  return (uint64_t)(((fpr_u128_)a * b) >> 64);
}

static inline uint64_t fpr_expm_p63(fpr x, fpr ccs) {
  static const uint64_t C[] = {
      0x00000004741183A3u, 0x00000036548CFC06u, 0x0000024FDCBF140Au, 0x0000171D939DE045u,
      0x0000D00CF58F6F84u, 0x000680681CF796E3u, 0x002D82D8305B0FEAu, 0x011111110E066FD0u,
      0x0555555555070F00u, 0x155555555581FF00u, 0x400000000002B400u, 0x7FFFFFFFFFFF4800u,
      0x8000000000000000u,
  };
  uint64_t z, y;
  size_t u;

  /* x * 2^63 fits; ccs * 2^63 may reach 2^63, which converts to 2^63 and shifts to 0 in both. */
  y = C[0];
  z = (uint64_t)fpr_trunc(fpr_mul(x, fpr_ptwo63)) << 1;
  for (u = 1; u < sizeof C / sizeof C[0]; u++) {
    y = C[u] - fpr_mulhi_(z, y);
  }
  z = (uint64_t)fpr_trunc(fpr_mul(ccs, fpr_ptwo63)) << 1;
  return fpr_mulhi_(z, y);
}

/* The FFT's roots of unity and the powers of two, bit for bit the emulated layer's tables. */
typedef union {
  uint64_t bits[2048];
  fpr values[2048];
} fpr_gm_table_;
typedef union {
  uint64_t bits[11];
  fpr values[11];
} fpr_p2_table_;

extern const fpr_gm_table_ brevane_fpr_gm_table;
extern const fpr_p2_table_ brevane_fpr_p2_table;
#define fpr_gm_tab (brevane_fpr_gm_table.values)
#define fpr_p2_tab (brevane_fpr_p2_table.values)

#endif
