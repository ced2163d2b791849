// lookup3 (Bob Jenkins, 2006, public domain) and the fingerprints built on it.
#include "foundation/byte_hash.h"

#include <cstring>

namespace {

// k must stay within 1..31, since a shift by 32 is undefined for a 32-bit value.
inline uint32_t rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// The order of the steps and the rotation counts define the hash: changing one changes the
// fingerprints.
inline void mix(uint32_t &a, uint32_t &b, uint32_t &c) {
  a -= c;
  a ^= rot(c, 4);
  c += b;
  b -= a;
  b ^= rot(a, 6);
  a += c;
  c -= b;
  c ^= rot(b, 8);
  b += a;
  a -= c;
  a ^= rot(c, 16);
  c += b;
  b -= a;
  b ^= rot(a, 19);
  a += c;
  c -= b;
  c ^= rot(b, 4);
  b += a;
}

// Closes the last block, after which c is the primary result and b the secondary one.
inline void final_mix(uint32_t &a, uint32_t &b, uint32_t &c) {
  c ^= b;
  c -= rot(b, 14);
  a ^= c;
  a -= rot(c, 11);
  b ^= a;
  b -= rot(a, 25);
  c ^= b;
  c -= rot(b, 16);
  a ^= c;
  a -= rot(c, 4);
  b ^= a;
  b -= rot(a, 14);
  c ^= b;
  c -= rot(b, 24);
}

// Little-endian word of up to four bytes.
inline uint32_t le_word(const uint8_t *k, size_t n) {
  uint32_t w = 0;
  // The cast comes before the shift because a byte promoted to int could reach the sign bit when
  // shifted by 24. Bytes 01 02 give 0x0201.
  for (size_t i = 0; i < n; ++i) w |= static_cast<uint32_t>(k[i]) << (8 * i);
  return w;
}

// Big-endian word of up to four bytes, the first byte in the top position.
inline uint32_t be_word(const uint8_t *k, size_t n) {
  uint32_t w = 0;
  // Absent bytes leave zeros at the low end: 01 02 gives 0x01020000.
  for (size_t i = 0; i < n; ++i) w |= static_cast<uint32_t>(k[i]) << (24 - 8 * i);
  return w;
}

// Core of hashlittle/hashlittle2/hashbig: a, b, c are initialised by the
// caller. Returns false when the length was 0 (no final mixing).
template <bool Big>
bool hash_bytes(const uint8_t *k, size_t length, uint32_t &a, uint32_t &b, uint32_t &c) {
  auto word = [](const uint8_t *p, size_t n) { return Big ? be_word(p, n) : le_word(p, n); };
  // Strictly more than 12, so that 1 to 12 bytes remain for final_mix: a 12-byte key skips this
  // loop, a 13-byte key runs it once and leaves one byte.
  while (length > 12) {
    a += word(k, 4);
    b += word(k + 4, 4);
    c += word(k + 8, 4);
    mix(a, b, c);
    length -= 12;
    k += 12;
  }
  if (length == 0) return false;
  // With 7 bytes left, a takes four, b three and c none.
  size_t na = length >= 4 ? 4 : length;
  a += word(k, na);
  if (length > 4) b += word(k + 4, length >= 8 ? 4 : length - 4);
  if (length > 8) c += word(k + 8, length - 8);
  final_mix(a, b, c);
  return true;
}

// Mixes an array of 32-bit words into the running state (a, b, c).
inline void hash_words(const uint32_t *k, size_t length, uint32_t &a, uint32_t &b, uint32_t &c) {
  while (length > 3) {
    a += k[0];
    b += k[1];
    c += k[2];
    mix(a, b, c);
    length -= 3;
    k += 3;
  }
  // Length 0 occurs only for an empty array, as the loop leaves at least one word; the state then
  // stays unmixed.
  switch (length) {
    case 3:
      c += k[2];
      [[fallthrough]];
    case 2:
      b += k[1];
      [[fallthrough]];
    case 1:
      a += k[0];
      final_mix(a, b, c);
      break;
    default:
      break;
  }
}

}  // namespace

uint32_t hashword(const uint32_t *k, size_t length, uint32_t initval) {
  uint32_t a, b, c;
  // The length enters as a byte count, four per word, so on a little-endian machine the result
  // equals hashlittle over the same memory.
  a = b = c = 0xdeadbeef + (static_cast<uint32_t>(length) << 2) + initval;
  hash_words(k, length, a, b, c);
  return c;
}

void hashword2(const uint32_t *k, size_t length, uint32_t *pc, uint32_t *pb) {
  uint32_t a, b, c;
  a = b = c = 0xdeadbeef + static_cast<uint32_t>(length << 2) + *pc;
  // The second seed goes into c alone, so with *pb at 0 the primary result equals that of
  // hashword.
  c += *pb;
  hash_words(k, length, a, b, c);
  *pc = c;
  *pb = b;
}

uint32_t hashlittle(const void *key, size_t length, uint32_t initval) {
  uint32_t a, b, c;
  a = b = c = 0xdeadbeef + static_cast<uint32_t>(length) + initval;
  hash_bytes<false>(static_cast<const uint8_t *>(key), length, a, b, c);
  return c;
}

// Both seeds are read before the results overwrite them, which lets a caller chain calls through
// the same two variables.
void hashlittle2(const void *key, size_t length, uint32_t *pc, uint32_t *pb) {
  uint32_t a, b, c;
  a = b = c = 0xdeadbeef + static_cast<uint32_t>(length) + *pc;
  c += *pb;
  hash_bytes<false>(static_cast<const uint8_t *>(key), length, a, b, c);
  *pc = c;
  *pb = b;
}

uint32_t hashbig(const void *key, size_t length, uint32_t initval) {
  uint32_t a, b, c;
  a = b = c = 0xdeadbeef + static_cast<uint32_t>(length) + initval;
  hash_bytes<true>(static_cast<const uint8_t *>(key), length, a, b, c);
  return c;
}

uint32_t zqi_hash32(const void *data, size_t length) {
  return hashlittle(data, length, ZQI_HASH_SEED_PRIMARY);
}

uint64_t zqi_hash64(const void *data, size_t length) {
  // The non-zero second seed also affects the primary result, so the low half is not in general
  // zqi_hash32 of the same bytes.
  uint32_t pc = ZQI_HASH_SEED_PRIMARY, pb = ZQI_HASH_SEED_SECONDARY;
  hashlittle2(data, length, &pc, &pb);
  return (static_cast<uint64_t>(pb) << 32) | pc;
}

uint64_t zqi_hash64_u(const void *data, size_t length, uint32_t *pc, uint32_t *pb) {
  // An empty but non-null buffer still changes both values, because the seeding in hashlittle2
  // takes place; null leaves them alone.
  if (data) hashlittle2(data, length, pc, pb);
  return (static_cast<uint64_t>(*pb) << 32) | *pc;
}

int GetProdArch(char *arch) {
  *arch = 'D';
  return 0;
}

char *ZQI_strrev(char *text) {
  size_t n = std::strlen(text);
  // The test on n keeps n - 1 from wrapping around for an empty text.
  for (size_t i = 0, j = n ? n - 1 : 0; i < j; ++i, --j) {
    char t = text[i];
    text[i] = text[j];
    text[j] = t;
  }
  return text;
}

char *ZQI_itoa(int value, char *buf, int radix) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuv";
  // The longest result, a negative value in radix 2, takes 32 digits, a sign and the final zero.
  char tmp[40];
  int k = 0;
  // Negating in unsigned arithmetic also covers the smallest int, whose magnitude does not fit an
  // int.
  unsigned int mag =
      value < 0 ? 0u - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
  const unsigned int r = static_cast<unsigned int>(radix);
  // Digits come out lowest first and are reversed below; the loop runs at least once so that 0
  // gives "0". For -255 in radix 16, tmp holds "ff-" and becomes "-ff".
  do {
    tmp[k++] = digits[mag % r];
    mag /= r;
  } while (mag != 0);
  if (value < 0) tmp[k++] = '-';
  tmp[k] = '\0';
  ZQI_strrev(tmp);
  std::memcpy(buf, tmp, static_cast<size_t>(k) + 1);
  return buf;
}
