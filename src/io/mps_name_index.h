// Name index of the MPS reader: rows, columns and cones by name, each name
// numbered in the order it was first added. Every entry of a COLUMNS line
// looks up its row name here, so the lookup is the reader's hottest call: a
// name is hashed eight bytes at a time with multiply-mix steps (not byte by
// byte), the table is open-addressed with the whole hash stored beside each
// index (most non-matching slots are told apart without touching the text),
// and the names are kept packed in one block with their lengths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MpsNameIndex {
 public:
  // Prepares for about `expected` names (the table grows past that).
  void init(unsigned int expected);
  bool ready() const { return ready_; }
  // Index of the name, or -1 (also before init).
  int find(const char *name) const;
  // find for a name whose storage holds at least seven more bytes past its
  // terminator (a field of a line record): it is hashed and measured in
  // one pass of eight-byte reads.
  int find_token(const char *name) const;
  // New index of the name; -1 when it is present already.
  int insert(const char *name);
  int count() const { return static_cast<int>(offset_.size()); }
  // Whether `name` is the name added last (false when there is none).
  bool is_last(const char *name) const;
  std::string name(int i) const {
    return std::string(text_.data() + offset_[static_cast<size_t>(i)],
                       length_[static_cast<size_t>(i)]);
  }

 private:
  struct Slot {
    uint32_t hash;  // low 32 bits of the name's hash
    int32_t index;  // name index, -1 for an empty slot
  };
  // Slot of the name (empty when absent); its hash and length in *h, *len.
  size_t probe(const char *name, uint64_t *h, uint32_t *len) const;
  // Slot of the name of hash h and length len (empty when absent).
  size_t slot_of(const char *name, uint64_t h, uint32_t len) const;
  void grow();

  // Names
  std::vector<char> text_;        // packed names, each followed by a zero byte
  std::vector<uint32_t> offset_;  // start of name i in text_
  std::vector<uint32_t> length_;  // length of name i
  // Table
  std::vector<Slot> slots_;  // power-of-two size, at most half full
  size_t mask_ = 0;          // slots_.size() - 1
  bool ready_ = false;       // init was called
};

// Hash of the `len` bytes of `s`, read eight at a time (exposed for tests).
uint64_t mps_name_hash(const char *s, uint32_t len);
// The same hash of the zero-terminated name at `s`, and its length in *len,
// from eight-byte reads that may reach seven bytes past the terminator.
uint64_t mps_token_hash(const char *s, uint32_t *len);
