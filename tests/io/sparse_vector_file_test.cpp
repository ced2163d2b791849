// Binary sparse-vector stores.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "io_test_util.h"
#include "tarvo.h"

namespace {

using iotest::ScratchDir;

// Writes sparse vectors to a store on disk and reads them back, checking byte sizes, item counts
// and error codes. Appending puts a record at the end of the .spv file and its offset into the
// slot numbered by the vector's index; reading goes from slot to offset, then from offset to
// record. The helper here fills a vector of capacity 8 without checking, so a list may hold at
// most 8 entries, and the caller deletes the result.
SPV *make(int index, std::initializer_list<std::pair<int, double>> nz, double a = 0, double b = 0,
          double c = 0) {
  SPV *v = ZQcreateSPV(nullptr, 8);
  v->index = index;
  v->attr[0] = a;
  v->attr[1] = b;
  v->attr[2] = c;
  for (auto [i, x] : nz) {
    v->indices[v->count] = i;
    v->values[v->count] = x;
    v->count++;
  }
  return v;
}

TEST(SparseVectorFile, WriteReadBackAndIndex) {
  ScratchDir dir;
  const std::string base = dir.path("store");
  int err = -1;
  zqbio *h = ZQbioNewFile(nullptr, base.c_str(), &err);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(err, 0);
  SPV *v3 = make(3, {{4, 1.5}, {9, -2.0}}, 1.5, 2.5, 3.5);
  // Five header items plus an index and a value for each entry: 5 + 2 * 2 = 9. In bytes that is 32
  // for the header and 12 per entry, so the file holds 32 + 2 * 12 = 56.
  EXPECT_EQ(ZQbioAppendSPV(h, v3), 5 + 2 * 2);
  EXPECT_EQ(std::filesystem::file_size(base + ".spv"), 56u);
  EXPECT_EQ(ZQbioGetSPVCount(h), 4);  // slots 0..2 read as offset 0
  unsigned long long off = 99;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(ZQbioReadIdxAt(h, k, &off), 1);
    EXPECT_EQ(off, 0u);
  }
  EXPECT_EQ(ZQbioReadIdxAt(h, 7, &off), 0);

  SPV *empty = make(0, {});
  EXPECT_EQ(ZQbioAppendSPV(h, empty), 0);  // header written, no items reported
  EXPECT_EQ(std::filesystem::file_size(base + ".spv"), 56u + 32u);
  // Slot 0 was only filler until this append; it now holds 56, the start of the second record.
  // Offset 0 alone does not mark an unused slot, since the record of slot 3 really starts there.
  ASSERT_EQ(ZQbioReadIdxAt(h, 0, &off), 1);
  EXPECT_EQ(off, 56u);

  SPV *back = ZQcreateSPV(nullptr, 8);
  ASSERT_EQ(ZQbioReadIdxAt(h, 3, &off), 1);
  EXPECT_EQ(ZQbioReadSPVAt(h, off, back), 9);
  EXPECT_EQ(back->count, 2);
  EXPECT_EQ(back->index, 3);
  EXPECT_EQ(back->attr[0], 1.5);
  EXPECT_EQ(back->attr[2], 3.5);
  EXPECT_EQ(back->indices[1], 9);
  EXPECT_EQ(back->values[1], -2.0);
  // A record longer than the receiving vector is refused.
  SPV *small = ZQcreateSPV(nullptr, 1);
  EXPECT_EQ(ZQbioReadSPVAt(h, off, small), 0);
  EXPECT_EQ(small->count, 0);
  EXPECT_EQ(ZQbioCloseFile(h), 0);
  ZQdeleteSPV(&small);
  ZQdeleteSPV(&back);
  ZQdeleteSPV(&empty);
  ZQdeleteSPV(&v3);
  EXPECT_EQ(v3, nullptr);
  ZQdeleteSPV(&v3);  // an empty handle is fine
}

TEST(SparseVectorFile, ReopenedStoresAppend) {
  ScratchDir dir;
  const std::string base = dir.path("store");
  zqbio *h = ZQbioNewFile(nullptr, base.c_str(), nullptr);
  SPV *v = make(0, {{1, 1.0}});
  ASSERT_EQ(ZQbioAppendSPV(h, v), 7);
  ZQbioCloseFile(h);
  h = ZQbioOpenFile(nullptr, base.c_str(), nullptr);
  ASSERT_NE(h, nullptr);
  // A changed value tells the second record from the first, whose size and index are the same.
  v->values[0] = 5.0;
  // Written "at" offset 0, the record goes to the end and the offset is appended.
  EXPECT_EQ(ZQbioWriteSPVAt(h, 0, v), 7);
  EXPECT_EQ(std::filesystem::file_size(base + ".spv"), 2u * 44u);
  EXPECT_EQ(ZQbioGetSPVCount(h), 2);
  SPV *back = ZQcreateSPV(nullptr, 4);
  EXPECT_EQ(ZQbioReadSPVAt(h, 44, back), 7);
  EXPECT_EQ(back->values[0], 5.0);
  ZQbioCloseFile(h);
  ZQdeleteSPV(&back);
  ZQdeleteSPV(&v);
}

TEST(SparseVectorFile, OpeningErrors) {
  int err = 0;
  EXPECT_EQ(ZQbioNewFile(nullptr, nullptr, &err), nullptr);
  EXPECT_EQ(err, ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQbioOpenFile(nullptr, "/nonexistent/dir/store", &err), nullptr);
  EXPECT_EQ(err, ZQERR_CANNOT_OPEN_FILE);
  EXPECT_EQ(ZQbioCloseFile(nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQbioGetSPVCount(nullptr), 0);
  // Capacity 0 still gives a real vector, which has to be deleted.
  SPV *v = ZQcreateSPV(nullptr, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->capacity, 0);
  ZQdeleteSPV(&v);
}

}  // namespace
