// Name index of the MPS reader (see mps_name_index.h): packed names, an
// open-addressed table of (hash, index) slots with linear probing.
#include "io/mps_name_index.h"

#include <cstring>

namespace {

constexpr uint64_t kMul1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMul2 = 0xFF51AFD7ED558CCDull;

// A multiplication carries bits only upward, so the shift folds the high half back into the low
// half. Both halves matter later: the high one picks a slot, the low one is stored for comparison.
inline uint64_t mix(uint64_t h, uint64_t w) {
  h = (h ^ w) * kMul2;
  return h ^ (h >> 32);
}

inline uint64_t finish(uint64_t h, uint32_t len) {
  h = (h ^ len) * kMul1;
  return h ^ (h >> 29);
}

}  // namespace

uint64_t mps_name_hash(const char *s, uint32_t len) {
  uint64_t h = kMul1;
  uint32_t n = len;
  for (; n >= 8; n -= 8, s += 8) {
    uint64_t w;
    std::memcpy(&w, s, 8);
    h = mix(h, w);
  }
  if (n > 0) {
    uint64_t w = 0;
    // Builds the tail in little-endian order, so on a little-endian machine it equals the masked
    // word in mps_token_hash. The two functions must agree, or find_token would miss names that
    // insert placed.
    for (uint32_t i = 0; i < n; ++i)
      w |= static_cast<uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
    h = mix(h, w);
  }
  return finish(h, len);
}

uint64_t mps_token_hash(const char *s, uint32_t *len) {
  uint64_t h = kMul1;
  uint32_t n = 0;
  for (;; s += 8, n += 8) {
    uint64_t w;
    std::memcpy(&w, s, 8);
    // The lowest flagged byte is the first zero byte of the word.
    const uint64_t zero = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
    if (zero) {
      // For "ROW1" the lowest flag is bit 39, and 39 >> 3 gives 4 bytes before the terminator.
      const unsigned bytes = static_cast<unsigned>(__builtin_ctzll(zero)) >> 3;
      // With no bytes left nothing is mixed, just as mps_name_hash skips an empty tail; an
      // eight-character name would otherwise hash differently in the two.
      if (bytes > 0) h = mix(h, w & ((uint64_t{1} << (8 * bytes)) - 1));
      n += bytes;
      break;
    }
    h = mix(h, w);
  }
  *len = n;
  return finish(h, n);
}

void MpsNameIndex::init(unsigned int expected) {
  // Sized so that the expected names fill less than half the table: 100 names need 202 slots and
  // get 256. The mask requires a power of two.
  size_t size = 16;
  while (size < 2ull * expected + 2) size <<= 1;
  slots_.assign(size, Slot{0, -1});
  mask_ = size - 1;
  offset_.clear();
  length_.clear();
  text_.clear();
  offset_.reserve(expected);
  length_.reserve(expected);
  text_.reserve(static_cast<size_t>(expected) * 9);
  ready_ = true;
}

size_t MpsNameIndex::probe(const char *name, uint64_t *h, uint32_t *len) const {
  *len = static_cast<uint32_t>(std::strlen(name));
  *h = mps_name_hash(name, *len);
  return slot_of(name, *h, *len);
}

size_t MpsNameIndex::slot_of(const char *name, uint64_t h, uint32_t len) const {
  const uint32_t h32 = static_cast<uint32_t>(h);
  // The high bits pick the slot: the low ones are stored and compared.
  size_t s = static_cast<size_t>(h >> 32) & mask_;
  // Ends because the table is at most half full, so an empty slot is always reached. It needs init
  // to have run, which the callers check.
  for (;; s = (s + 1) & mask_) {
    const Slot &slot = slots_[s];
    if (slot.index < 0) return s;
    if (slot.hash != h32) continue;
    const size_t i = static_cast<size_t>(slot.index);
    if (length_[i] == len && std::memcmp(text_.data() + offset_[i], name, len) == 0) return s;
  }
}

int MpsNameIndex::find(const char *name) const {
  if (!ready_ || !name) return -1;
  uint64_t h;
  uint32_t len;
  // An empty slot holds index -1, so an absent name needs no separate test.
  return slots_[probe(name, &h, &len)].index;
}

int MpsNameIndex::find_token(const char *name) const {
  if (!ready_ || !name) return -1;
  uint32_t len;
  const uint64_t h = mps_token_hash(name, &len);
  return slots_[slot_of(name, h, len)].index;
}

int MpsNameIndex::insert(const char *name) {
  if (!ready_) init(16);
  uint64_t h;
  uint32_t len;
  size_t s = probe(name, &h, &len);
  if (slots_[s].index >= 0) return -1;
  const int index = count();
  offset_.push_back(static_cast<uint32_t>(text_.size()));
  length_.push_back(len);
  text_.insert(text_.end(), name, name + len + 1);
  // Must come before grow, which moves the slots and makes s stale.
  slots_[s] = Slot{static_cast<uint32_t>(h), index};
  // With 64 slots, the 33rd name doubles the table to 128.
  if (2 * offset_.size() > slots_.size()) grow();
  return index;
}

void MpsNameIndex::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.size() * 2, Slot{0, -1});
  mask_ = slots_.size() - 1;
  for (size_t i = 0; i < offset_.size(); ++i) {
    // The slot keeps only the low 32 bits, while placement uses the high ones, so the hash is
    // recomputed from the text. Stored names are distinct, so no comparison is needed.
    const uint64_t h = mps_name_hash(text_.data() + offset_[i], length_[i]);
    size_t s = static_cast<size_t>(h >> 32) & mask_;
    while (slots_[s].index >= 0) s = (s + 1) & mask_;
    slots_[s] = Slot{static_cast<uint32_t>(h), static_cast<int32_t>(i)};
  }
}

bool MpsNameIndex::is_last(const char *name) const {
  if (offset_.empty()) return false;
  // Up to and including the stored name's terminator: a longer or shorter
  // name differs there at the latest.
  return std::strncmp(text_.data() + offset_.back(), name, length_.back() + 1) == 0;
}
