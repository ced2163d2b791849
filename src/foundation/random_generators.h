// Random-number generators: the RG record and the internal entries that the
// library's consumers (sampler, tuner, branch and bound, ...) use.
#pragma once

#include <cstdint>

#include "tarvo/base.h"
#include "tarvo/random.h"

struct ZQsamp;

// One independently seeded MT19937 stream of the parallel buffered mode.
struct RGStream {
  int32_t mti;
  uint32_t *mt;  // 624 words
};

struct RG {
  // kind 2 (Lehmer)
  int32_t lehmer_state;
  // kind 3 (ran2)
  int64_t ran2_second;
  int64_t ran2_last;
  int64_t ran2_table[32];
  int64_t ran2_first;
  // kind 4 (ran3)
  int32_t ran3_next;
  int32_t ran3_nextp;
  int64_t ran3_table[56];
  // kind 6 (MT19937)
  uint64_t mt[624];
  int32_t mti;
  // kind 1 (MRG32k3a variant): three (x, y) pairs and the ring index
  double mrg[7];
  // kind 5 (subtractive in doubles)
  double sub_state[55];
  int32_t sub_pos;
  // parallel buffered mode
  RGStream *streams;
  uint32_t **stream_states;
  uint32_t per_stream;
  double *buffer;
  int32_t buffer_pos;
  // operations chosen at creation
  void (*seed_fn)(RG *, int64_t);
  double (*draw_fn)(RG *);
  int (*int_fn)(RG *, int, int);
  int32_t last_seed;
  ZQsamp *sampler;
  ZQenv *env;
  int32_t nthreads;
  int32_t kind;
  uint32_t buffer_size;
  int32_t remainder;
  int32_t nstreams;
  // host handle table (100 slots), created on first store by its owner
  void **host_handles;
};

// Internal seeding entry used by every consumer; same effect as ZQsetRGSeed.
void zqi_set_rg_seed(RG *rg, int seed);
ZQenv *zqrg_get_envptr(RG *rg);
// Uniformly random permutation of 1..n (1-based values) into perm.
void zq_randperm(RG *rg, int n, int *perm);
void zq_randIndexOrder(RG *rg, int n, int *order);

// Creates a generator in parallel buffered mode (or a serial one when
// nthreads <= 1) with the given buffer size parameter (0 means 65536);
// ZQcreateRGMT reads both from the environment and calls this.
RG *zqi_create_rg_threads(ZQenv *env, int kind, int nthreads, int buffer_param);

// Raw MT19937 stream step of the parallel mode and the raw fill of all streams.
uint32_t genrand_int32_mt(RGStream *s);
void getrand_uint_array_mt(RG *rg, uint32_t *out, int n);
