/*
 * The entry points of one build of the Falcon code; compiled into each build with
 * BREVANE_FALCON_LAYER naming it (native or emulated), against that build's "fpr.h".
 */
#include <string.h>

#include "inner.h"
#include "layer.h"

/* Two steps are needed because ## pastes its operands unexpanded: BREVANE_CAT2 alone would yield
   brevane_falcon_BREVANE_FALCON_LAYER. Going through BREVANE_CAT expands the argument first,
   giving brevane_falcon_native in the native build. */
#define BREVANE_CAT2(a, b) a##b
#define BREVANE_CAT(a, b) BREVANE_CAT2(a, b)

const brevane_falcon_layer BREVANE_CAT(brevane_falcon_, BREVANE_FALCON_LAYER) = {
    PQCLEAN_FALCONPADDED512_CLEAN_keygen,
    PQCLEAN_FALCONPADDED512_CLEAN_sign_dyn,
};

/* Copying bytes works whatever type fpr is in this build (natively a struct around a double) and
   converts nothing, so even the sign of a zero survives. It needs fpr to be eight bytes wide. */
static fpr from_bits(uint64_t b) {
  fpr x;
  memcpy(&x, &b, sizeof x);
  return x;
}

static uint64_t to_bits(fpr x) {
  uint64_t b;
  memcpy(&b, &x, sizeof b);
  return b;
}

static uint64_t op_of(int64_t i) { return to_bits(fpr_of(i)); }
static int64_t op_rint(uint64_t x) { return fpr_rint(from_bits(x)); }
static int64_t op_floor(uint64_t x) { return fpr_floor(from_bits(x)); }
static int64_t op_trunc(uint64_t x) { return fpr_trunc(from_bits(x)); }
static uint64_t op_add(uint64_t x, uint64_t y) {
  return to_bits(fpr_add(from_bits(x), from_bits(y)));
}
static uint64_t op_sub(uint64_t x, uint64_t y) {
  return to_bits(fpr_sub(from_bits(x), from_bits(y)));
}
static uint64_t op_mul(uint64_t x, uint64_t y) {
  return to_bits(fpr_mul(from_bits(x), from_bits(y)));
}
static uint64_t op_div(uint64_t x, uint64_t y) {
  return to_bits(fpr_div(from_bits(x), from_bits(y)));
}
static uint64_t op_neg(uint64_t x) { return to_bits(fpr_neg(from_bits(x))); }
static uint64_t op_half(uint64_t x) { return to_bits(fpr_half(from_bits(x))); }
static uint64_t op_twice(uint64_t x) { return to_bits(fpr_double(from_bits(x))); }
static uint64_t op_sqrt(uint64_t x) { return to_bits(fpr_sqrt(from_bits(x))); }
static int op_lt(uint64_t x, uint64_t y) { return fpr_lt(from_bits(x), from_bits(y)); }
/* The result skips to_bits because it is already an integer, a fixed-point value scaled by 2^63. */
static uint64_t op_expm_p63(uint64_t x, uint64_t ccs) {
  return fpr_expm_p63(from_bits(x), from_bits(ccs));
}

/* Filled by position, so the order must follow the fields of brevane_fpr_ops; add, sub, mul and
   div share one signature, and swapping them would still compile. */
const brevane_fpr_ops BREVANE_CAT(brevane_fpr_ops_, BREVANE_FALCON_LAYER) = {
    op_of,   op_rint, op_floor, op_trunc, op_add,   op_sub,      op_mul,     op_div,
    op_neg,  op_half, op_twice, op_sqrt,  op_lt,    op_expm_p63, fpr_gm_tab, fpr_p2_tab,
};
