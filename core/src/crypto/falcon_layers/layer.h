/*
 * PQClean's Falcon code is built twice: against the native real-number layer (the one the
 * wallet uses) and against PQClean's integer emulation of it (the reference that tests and
 * benchmarks compare with). Only key generation and signing compute with real numbers; the
 * codecs, hash-to-point and verification are integer code that both builds share.
 */
#ifndef BREVANE_FALCON_LAYER_H
#define BREVANE_FALCON_LAYER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#include "fips202.h"

/* The real-number entry points of one build, with PQClean's signatures. */
typedef struct {
  void (*keygen)(shake256incctx* rng, int8_t* f, int8_t* g, int8_t* F, int8_t* G, uint16_t* h,
                 unsigned logn, uint8_t* tmp);
  void (*sign_dyn)(int16_t* sig, shake256incctx* rng, const int8_t* f, const int8_t* g,
                   const int8_t* F, const int8_t* G, const uint16_t* hm, unsigned logn,
                   uint8_t* tmp);
} brevane_falcon_layer;

/* The real-number operations of one build on binary64 bit patterns, to compare the builds
   operation by operation. */
typedef struct {
  uint64_t (*of)(int64_t i);
  int64_t (*rint)(uint64_t x);
  int64_t (*floor)(uint64_t x);
  int64_t (*trunc)(uint64_t x);
  uint64_t (*add)(uint64_t x, uint64_t y);
  uint64_t (*sub)(uint64_t x, uint64_t y);
  uint64_t (*mul)(uint64_t x, uint64_t y);
  uint64_t (*div)(uint64_t x, uint64_t y);
  uint64_t (*neg)(uint64_t x);
  uint64_t (*half)(uint64_t x);
  uint64_t (*twice)(uint64_t x);
  uint64_t (*sqrt)(uint64_t x);
  int (*lt)(uint64_t x, uint64_t y);
  uint64_t (*expm_p63)(uint64_t x, uint64_t ccs);
  const void* gm_tab; /* 2048 entries */
  const void* p2_tab; /* 11 entries */
} brevane_fpr_ops;

extern const brevane_falcon_layer brevane_falcon_native;
extern const brevane_fpr_ops brevane_fpr_ops_native;
/* Only in the reference library (pqclean_falcon512_emulated). */
extern const brevane_falcon_layer brevane_falcon_emulated;
extern const brevane_fpr_ops brevane_fpr_ops_emulated;

#ifdef __cplusplus
}
#endif

#endif
