// Byte-string fingerprints (Bob Jenkins' public-domain lookup3 hash) and a
// few small text helpers.
#pragma once

#include <cstddef>
#include <cstdint>

// The lookup3 functions as published. hashlittle/hashlittle2 read the bytes as
// little-endian words, hashbig as big-endian words; any alignment is accepted.
uint32_t hashword(const uint32_t *k, size_t length, uint32_t initval);
void hashword2(const uint32_t *k, size_t length, uint32_t *pc, uint32_t *pb);
uint32_t hashlittle(const void *key, size_t length, uint32_t initval);
void hashlittle2(const void *key, size_t length, uint32_t *pc, uint32_t *pb);
uint32_t hashbig(const void *key, size_t length, uint32_t initval);

// Seeds of the library's fingerprints.
constexpr uint32_t ZQI_HASH_SEED_PRIMARY = 1031;
constexpr uint32_t ZQI_HASH_SEED_SECONDARY = 19;

// 32-bit fingerprint: hashlittle with the primary seed.
uint32_t zqi_hash32(const void *data, size_t length);
// 64-bit fingerprint: (secondary result << 32) | primary result of hashlittle2
// started from the seeds 1031 and 19.
uint64_t zqi_hash64(const void *data, size_t length);
// Continues a fingerprint chain: *pc and *pb (start them at 1031 and 19) are
// replaced by the two results over the bytes. With null data nothing is hashed
// and the fingerprint of the two values as they stand is returned.
uint64_t zqi_hash64_u(const void *data, size_t length, uint32_t *pc, uint32_t *pb);

// Writes the platform letter ('D' on 64-bit x86 Linux); returns 0.
int GetProdArch(char *arch);
// Reverses a zero-ended text in place; returns it.
char *ZQI_strrev(char *text);
// Writes value in the radix (2..32, digits 0-9a-v) into buf (at least 34
// bytes) and returns buf.
char *ZQI_itoa(int value, char *buf, int radix);
