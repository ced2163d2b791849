// Coefficient edits of a model whose columns hold pooled cut entries. The
// search changes coefficients of structural rows between solves, with the
// pool's rows written into the columns' spare room (inserted) or counted as
// rows of the model (in use); neither the cut rows nor the edited column may
// come back changed, and switching a cut after the edit must still reach the
// model's rows. Edits that name a cut row in use are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "model/model_fixture.h"

namespace model_test {
namespace {

class CoefEditCutRows : public ModelTest {
 protected:
  // Two cuts on the small LP: row 3 = 7 x1 - x3 <= 5, row 4 = 2 x0 + 3 x1 + 4 x2 >= -1.
  void load_with_cuts() {
    load_small();
    add({1, 3}, {7.0, -1.0}, 'L', 5.0);
    add({0, 1, 2}, {2.0, 3.0, 4.0}, 'G', -1.0);
  }
  void add(std::vector<int> cols, std::vector<double> vals, char sense, double rhs) {
    const int starts[2] = {0, static_cast<int>(cols.size())};
    const char status = 1;
    ASSERT_EQ(ZQaddCuts(model_, 1, &status, &sense, starts, vals.data(), 0.0, cols.data(), &rhs,
                        0, 0),
              0);
  }
};

enum class Edit { Overwrite, Insert, InsertTwo, Delete };
enum class State { Inserted, InUse };

struct Case {
  Edit edit;
  State state;
  const char *name;
};

// Column 1 holds rows 0 and 1 and one free slot; the pooled cuts add one
// entry each to it.
int edit_column_one(ZQmodel *m, Edit e) {
  switch (e) {
    case Edit::Overwrite: {
      const int r[] = {1};
      const double v[] = {-8.0};
      return ZQmodifyAj(m, 1, 1, r, v);
    }
    case Edit::Insert: {
      const int r[] = {2};
      const double v[] = {9.0};
      return ZQmodifyAj(m, 1, 1, r, v);
    }
    case Edit::InsertTwo: {  // more than the spare slot: the column grows
      const int r[] = {2, 1};
      const double v[] = {9.0, -8.0};
      return ZQmodifyAj(m, 1, 2, r, v);
    }
    case Edit::Delete: {
      const int r[] = {0};
      return ZQdeleteAj(m, 1, 1, r);
    }
  }
  return -1;
}

Entries edited_column(Edit e) {
  switch (e) {
    case Edit::Overwrite: return {{0, 2.0}, {1, -8.0}};
    case Edit::Insert: return {{0, 2.0}, {1, 3.0}, {2, 9.0}};
    case Edit::InsertTwo: return {{0, 2.0}, {1, -8.0}, {2, 9.0}};
    case Edit::Delete: return {{1, 3.0}};
  }
  return {};
}

TEST_F(CoefEditCutRows, EditsOfAColumnWithPooledCutEntriesKeepCutRowsAndColumnWhole) {
  const Case cases[] = {
      {Edit::Overwrite, State::Inserted, "overwrite, inserted"},
      {Edit::Insert, State::Inserted, "insert into spare slot, inserted"},
      {Edit::InsertTwo, State::Inserted, "insert beyond spare room, inserted"},
      {Edit::Delete, State::Inserted, "delete, inserted"},
      {Edit::Overwrite, State::InUse, "overwrite, in use"},
      {Edit::Insert, State::InUse, "insert into spare slot, in use"},
      {Edit::InsertTwo, State::InUse, "insert beyond spare room, in use"},
      {Edit::Delete, State::InUse, "delete, in use"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    load_with_cuts();
    ASSERT_EQ(ZQinsertCuts(model_), 0);
    if (c.state == State::InUse) { ASSERT_EQ(ZQuseCuts(model_), 0); }
    ASSERT_EQ(edit_column_one(model_, c.edit), 0);
    if (c.state == State::InUse) {
      // The rows stay rows of the model until taken out of use.
      EXPECT_EQ(model_->ncons, 5);
      EXPECT_EQ(row(3), (Entries{{1, 7.0}, {3, -1.0}}));
      EXPECT_EQ(row(4), (Entries{{0, 2.0}, {1, 3.0}, {2, 4.0}}));
      ZQunuseCuts(model_);
    }
    ASSERT_EQ(model_->ncons, 3);
    EXPECT_EQ(col(1), edited_column(c.edit));
    EXPECT_EQ(col(0), (Entries{{0, 1.0}, {2, 5.0}}));
    int cnt = 0, *rows = nullptr;
    double *vals = nullptr;
    ASSERT_EQ(ZQgetCutColPrt(model_, 1, &cnt, &rows, &vals), 0);
    ASSERT_EQ(cnt, 2);
    EXPECT_EQ((Entries{{rows[0], vals[0]}, {rows[1], vals[1]}}), (Entries{{3, 7.0}, {4, 3.0}}));
    ASSERT_EQ(ZQuseCuts(model_), 0);
    ASSERT_EQ(model_->ncons, 5);
    EXPECT_EQ(row(3), (Entries{{1, 7.0}, {3, -1.0}}));
    EXPECT_EQ(row(4), (Entries{{0, 2.0}, {1, 3.0}, {2, 4.0}}));
    Entries full = edited_column(c.edit);
    full.push_back({3, 7.0});
    full.push_back({4, 3.0});
    EXPECT_EQ(col(1), full);
    EXPECT_EQ(model_->nnz, 6 + 5 + static_cast<int>(edited_column(c.edit).size()) - 2);
    ZQunuseCuts(model_);
  }
}

TEST_F(CoefEditCutRows, SwitchingACutAfterAnEditInUseReachesTheModelRow) {
  for (Edit e : {Edit::Overwrite, Edit::Insert, Edit::InsertTwo, Edit::Delete}) {
    SCOPED_TRACE(static_cast<int>(e));
    TearDown();
    SetUp();
    load_with_cuts();
    ASSERT_EQ(ZQuseCuts(model_), 0);
    ASSERT_EQ(edit_column_one(model_, e), 0);
    const int first[] = {0};
    ASSERT_EQ(ZQunsetCutsActive(model_, 1, first), 0);
    EXPECT_EQ(std::string(model_->contype, 5), "LGENG");
    ZQunuseCuts(model_);
    ASSERT_EQ(ZQuseCuts(model_), 0);
    EXPECT_EQ(std::string(model_->contype, 5), "LGENG");
    ASSERT_EQ(ZQsetCutsActive(model_, 1, first), 0);
    EXPECT_EQ(std::string(model_->contype, 5), "LGELG");
    ZQunuseCuts(model_);
  }
}

// While the pool's rows are in use they are rows 3 and 4 of the model, but a
// coefficient edit may name only the model's own rows: an edit of a cut row
// would drop the written rows without the pool knowing. Each refused call
// leaves the column, the cut rows and their written state as they were.
TEST_F(CoefEditCutRows, EditsNamingACutRowInUseAreRefused) {
  struct Refused {
    const char *name;
    bool del;
    std::vector<int> rows;
  };
  const Refused cases[] = {
      {"change a cut entry", false, {3}},
      {"insert into a cut row", false, {4}},
      {"model row listed with a cut row", false, {0, 3}},
      {"delete a cut entry", true, {3}},
      {"delete a model and a cut entry", true, {0, 4}},
  };
  for (const Refused &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    load_with_cuts();
    ASSERT_EQ(ZQuseCuts(model_), 0);
    const Entries before = col(1);
    const std::vector<double> vals(c.rows.size(), -6.0);
    const int n = static_cast<int>(c.rows.size());
    const int rc = c.del ? ZQdeleteAj(model_, 1, n, c.rows.data())
                         : ZQmodifyAj(model_, 1, n, c.rows.data(), vals.data());
    EXPECT_EQ(rc, ZQERR_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(col(1), before);
    EXPECT_EQ(row(3), (Entries{{1, 7.0}, {3, -1.0}}));
    EXPECT_EQ(row(4), (Entries{{0, 2.0}, {1, 3.0}, {2, 4.0}}));
    EXPECT_EQ(model_->mip->cuts_inserted, 1);
    // A model row of the same column still takes the edit.
    const int r0 = 0;
    const double v0 = -6.0;
    EXPECT_EQ(ZQmodifyAj(model_, 1, 1, &r0, &v0), 0);
    ZQunuseCuts(model_);
    EXPECT_EQ(col(1), (Entries{{0, -6.0}, {1, 3.0}}));
  }
}

}  // namespace
}  // namespace model_test
