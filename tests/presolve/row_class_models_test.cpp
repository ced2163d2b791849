// The single-row classification agrees with the full classification pass
// on sample models (apart from the codes only the full pass gives).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../common/env_model_fixture.h"
#include "../common/netlib_data.h"
#include "mip/data/lpdata_activity.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"

namespace {

class RowClassModels : public tarvo_test::EnvModelTest {
 protected:
  void TearDown() override {
    deallocate_poststack(&pd_.prestate.stack);
    lpdata_delete(&lp_);
    ipdata_delete(&ip_);
    EnvModelTest::TearDown();
  }
  bool load(const std::string &name) {
    const std::string path = tarvo_test::data_dir() + "/sample/" + name;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    std::fclose(f);
    if (ZQreadMPSFile(model_, path.c_str(), 0) != 0) return false;
    if (lpdata_allocate(model_, 1, 1, &lp_, 0, 0, 1e-9, 0, 0, 0) != 0) return false;
    if (ipdata_allocate(model_, &lp_, 0, 0, 0, &ip_, 1e-9, 1e-6, 1, nullptr) != 0) return false;
    const int n = lp_.n, m = lp_.m;
    colcnt_.assign(n, 0);
    for (int j = 0; j < n; ++j) colcnt_[j] = lp_.acol->starts[j + 1] - lp_.acol->starts[j];
    lb_.assign(lp_.lb, lp_.lb + n), ub_.assign(lp_.ub, lp_.ub + n), rhs_.assign(lp_.rhs, lp_.rhs + m);
    cost_.assign(n, 0.0);
    for (int j = 0; j < n; ++j) ZQgetObjectivej(model_, j, &cost_[j]);
    isbin_.assign(n, 0), impint_.assign(n + m, 0), colwork_.assign(2 * n + 2, 0);
    pd_.lb = lb_.data(), pd_.ub = ub_.data(), pd_.rhs = rhs_.data(), pd_.cost = cost_.data();
    pd_.colcnt = colcnt_.data(), pd_.isbin = isbin_.data(), pd_.impint = impint_.data();
    pd_.lp = &lp_, pd_.ip = &ip_;
    pd_.par = par_;
    for (int i = 0; i < m; ++i)
      lpdata_setup_rowbounds_irow(&lp_, pd_.rhs, pd_.lb, pd_.ub, ip_.intmap, ip_.ilb, ip_.iub, i,
                                  pd_.colcnt);
    return true;
  }
  lpdata lp_{};
  ipdata ip_{};
  predata pd_{};
  int classify() {
    int status = 0;
    EXPECT_EQ(mip_rowclass(&pd_, nullptr, &par_, nullptr, colwork_.data(), nullptr, &status), 0);
    return status;
  }
  std::vector<char> row_classes() const { return {lp_.rowclass, lp_.rowclass + lp_.m}; }
  prepar par_{1e-6, 1e-10, 1e-7};
  std::vector<int> colcnt_, colwork_;
  std::vector<double> lb_, ub_, rhs_, cost_;
  std::vector<char> isbin_, impint_;
};

TEST_F(RowClassModels, SingleRowAgreesWithFullPass) {
  for (const char *name : {"p0033.mps", "exmip1.mps"}) {
    SCOPED_TRACE(name);
    if (!load(name)) GTEST_FAIL() << name << " not available";
    int status = 0;
    ASSERT_EQ(mip_rowclass(&pd_, nullptr, &par_, nullptr, colwork_.data(), nullptr, &status), 0);
    EXPECT_EQ(status, 0);
    int compared = 0;
    for (int i = 0; i < lp_.m; ++i) {
      const int full = static_cast<unsigned char>(lp_.rowclass[i]);
      if (full == 14 || full == 36) continue;
      int inf = 0, fl = 0;
      EXPECT_EQ(mip_rowclass_irow(&pd_, &par_, &inf, &fl, i), full) << "row " << i;
      ++compared;
    }
    EXPECT_GT(compared, 0);
    TearDown();
    SetUp();
    lp_ = lpdata{}, ip_ = ipdata{}, pd_ = predata{};
  }
}

// A second pass over an unchanged model answers as the first did, and a
// pass after a bound moved classifies the rows anew: the classes then agree
// with those of a fresh copy of the model that had the same bound moved
// before its first pass.
TEST_F(RowClassModels, PassAfterChangeReclassifies) {
  if (!load("p0033.mps")) GTEST_FAIL() << "p0033.mps not available";
  ASSERT_EQ(classify(), 0);
  const std::vector<char> first = row_classes();
  // The column pass writes two entries per column.
  const auto out_end = colwork_.begin() + 2 * lp_.n;
  const std::vector<int> out(colwork_.begin(), out_end);
  std::fill(colwork_.begin(), colwork_.end(), -7);
  ASSERT_EQ(classify(), 0);
  EXPECT_EQ(row_classes(), first);
  EXPECT_EQ(std::vector<int>(colwork_.begin(), out_end), out);
  // The first column whose fixing at its lower bound moves a row class.
  int fixed = -1;
  std::vector<char> after;
  for (int j = 0; j < lp_.n && fixed < 0; ++j) {
    if (pd_.lb[j] == pd_.ub[j]) continue;
    const double u = pd_.ub[j];
    mipred::set_ub(&pd_, j, pd_.lb[j]);
    ASSERT_EQ(classify(), 0);
    if (row_classes() != first) {
      fixed = j, after = row_classes();
      break;
    }
    mipred::set_ub(&pd_, j, u);
    ASSERT_EQ(classify(), 0);
    ASSERT_EQ(row_classes(), first) << "column " << j;
  }
  ASSERT_GE(fixed, 0) << "no single fixing moves a class";
  TearDown();
  SetUp();
  lp_ = lpdata{}, ip_ = ipdata{}, pd_ = predata{};
  ASSERT_TRUE(load("p0033.mps"));
  mipred::set_ub(&pd_, fixed, pd_.lb[fixed]);
  ASSERT_EQ(classify(), 0);
  EXPECT_EQ(row_classes(), after) << "column " << fixed;
}

// Column marks the pass reads are part of what it compares: a column newly
// marked nonlinear after a pass is classed as such by the next one, while a
// set-packing mark of the dual stages alone leaves the classes as they were.
TEST_F(RowClassModels, PassAfterColumnMarkChange) {
  if (!load("p0033.mps")) GTEST_FAIL() << "p0033.mps not available";
  ASSERT_EQ(classify(), 0);
  ASSERT_NE(lp_.colclass[0], 2);
  const std::vector<int16_t> classes(lp_.colclass, lp_.colclass + lp_.n);
  lp_.colflags[0] |= COLF_GUBPART;
  ASSERT_EQ(classify(), 0);
  EXPECT_EQ(std::vector<int16_t>(lp_.colclass, lp_.colclass + lp_.n), classes);
  EXPECT_TRUE(lp_.colflags[0] & COLF_GUBPART);
  lp_.colflags[0] |= COLF_NONLINEAR;
  ASSERT_EQ(classify(), 0);
  EXPECT_EQ(lp_.colclass[0], 2);
}

}  // namespace

namespace {

// One sample model loaded with the presolve working data the full
// classification reads, as the fixture above loads it.
struct class_copy {
  ZQenv *env = nullptr;
  ZQmodel *model = nullptr;
  lpdata lp{};
  ipdata ip{};
  predata pd{};
  prepar par{1e-6, 1e-10, 1e-7};
  std::vector<int> colcnt, colwork;
  std::vector<double> lb, ub, rhs, cost;
  std::vector<char> isbin, impint;

  class_copy() = default;
  class_copy(const class_copy &) = delete;
  class_copy &operator=(const class_copy &) = delete;
  ~class_copy() {
    deallocate_poststack(&pd.prestate.stack);
    lpdata_delete(&lp);
    ipdata_delete(&ip);
    if (model) ZQdeleteModel(&model);
    if (env) ZQdeleteEnv(&env);
  }
  bool load(const std::string &name) {
    int rc = 0;
    env = ZQcreateEnv(&rc, nullptr);
    model = env ? ZQcreateModel(env, &rc) : nullptr;
    const std::string path = tarvo_test::data_dir() + "/sample/" + name;
    if (!model || ZQreadMPSFile(model, path.c_str(), 0) != 0) return false;
    if (lpdata_allocate(model, 1, 1, &lp, 0, 0, 1e-9, 0, 0, 0) != 0) return false;
    if (ipdata_allocate(model, &lp, 0, 0, 0, &ip, 1e-9, 1e-6, 1, nullptr) != 0) return false;
    const int n = lp.n, m = lp.m;
    colcnt.assign(n, 0);
    for (int j = 0; j < n; ++j) colcnt[j] = lp.acol->starts[j + 1] - lp.acol->starts[j];
    lb.assign(lp.lb, lp.lb + n), ub.assign(lp.ub, lp.ub + n), rhs.assign(lp.rhs, lp.rhs + m);
    cost.assign(n, 0.0);
    for (int j = 0; j < n; ++j) ZQgetObjectivej(model, j, &cost[j]);
    isbin.assign(n, 0), impint.assign(n + m, 0), colwork.assign(2 * n + 2, 0);
    pd.lb = lb.data(), pd.ub = ub.data(), pd.rhs = rhs.data(), pd.cost = cost.data();
    pd.colcnt = colcnt.data(), pd.isbin = isbin.data(), pd.impint = impint.data();
    pd.lp = &lp, pd.ip = &ip;
    pd.par = par;
    for (int i = 0; i < m; ++i) refresh(i);
    return true;
  }
  void refresh(int i) {
    lpdata_setup_rowbounds_irow(&lp, pd.rhs, pd.lb, pd.ub, ip.intmap, ip.ilb, ip.iub, i, pd.colcnt);
  }
  // full: the kept state of the last pass is forgotten first.
  int classify(bool full) {
    if (full) pd.rcmemo.valid = false;
    int status = 0;
    EXPECT_EQ(mip_rowclass(&pd, nullptr, &par, nullptr, colwork.data(), nullptr, &status), 0);
    return status;
  }
  // Scales entry q of the row-wise copy (row i) in both copies of the matrix.
  void scale_entry(int i, int q, double f) {
    const int j = lp.arow->indices[q];
    lp.arow->values[q] *= f;
    for (int p = lp.acol->starts[j]; p < lp.acol->starts[j + 1]; ++p)
      if (lp.acol->indices[p] == i) lp.acol->values[p] *= f;
  }
  void refresh_column(int j) {
    for (int p = lp.acol->starts[j]; p < lp.acol->starts[j + 1]; ++p) refresh(lp.acol->indices[p]);
  }
};

template <class T>
std::vector<T> span_of(const T *p, int len) {
  return p ? std::vector<T>(p, p + len) : std::vector<T>{};
}

// Everything the full classification leaves for its callers.
void expect_same_pass(const class_copy &kept, const class_copy &full, const std::string &what) {
  SCOPED_TRACE(what);
  const int n = kept.lp.n, m = kept.lp.m;
  EXPECT_EQ(span_of(kept.lp.rowclass, m), span_of(full.lp.rowclass, m));
  EXPECT_EQ(kept.ip.nset_pack, full.ip.nset_pack);
  EXPECT_EQ(span_of(kept.lp.colclass, n), span_of(full.lp.colclass, n));
  EXPECT_EQ(span_of(kept.lp.rowflags, m), span_of(full.lp.rowflags, m));
  EXPECT_EQ(span_of(kept.lp.rowmark, m), span_of(full.lp.rowmark, m));
  EXPECT_EQ(span_of(kept.lp.colflags, n), span_of(full.lp.colflags, n));
  EXPECT_EQ(span_of(kept.lp.row_minres, m), span_of(full.lp.row_minres, m));
  EXPECT_EQ(span_of(kept.lp.row_maxres, m), span_of(full.lp.row_maxres, m));
  EXPECT_EQ(span_of(kept.lp.arow->values, kept.lp.arow->starts[m]),
            span_of(full.lp.arow->values, full.lp.arow->starts[m]));
  EXPECT_EQ(std::vector<int>(kept.colwork.begin(), kept.colwork.begin() + 2 * n),
            std::vector<int>(full.colwork.begin(), full.colwork.begin() + 2 * n));
}

// A pass after an edit, taken from the state the last pass left (only the
// rows the edit reaches are classified again), agrees with a pass that
// classifies every row, on a table of edits of every kind of data the row
// classification reads or writes: right-hand sides, coefficients, bounds of
// continuous columns, activity bounds, conflict marks, classes stored over
// by other stages, removed columns.
// Each edit is made once with the row sums left as they were (the pass then
// has that edit alone to find) and once with them brought up to date.
TEST(RowClassKeptState, PassAfterEditAgreesWithFullPass) {
  for (const char *name : {"exmip1.mps", "p0033.mps"}) {
    SCOPED_TRACE(name);
    class_copy kept, full;
    ASSERT_TRUE(kept.load(name) && full.load(name)) << name << " not available";
    const int n = kept.lp.n, m = kept.lp.m;
    int steps = 0, moved = 0;
    std::vector<char> last;
    auto step = [&](const std::string &what, const std::function<void(class_copy &)> &edit) {
      edit(kept), edit(full);
      EXPECT_EQ(kept.classify(false), full.classify(true)) << what;
      expect_same_pass(kept, full, what);
      const std::vector<char> now = span_of(kept.lp.rowclass, m);
      moved += !last.empty() && now != last;
      last = now, ++steps;
    };
    step("first pass", [](class_copy &) {});
    for (const bool sums : {false, true}) {
      const std::string how = sums ? " (sums refreshed)" : "";
      for (int i = 0; i < m; ++i) {
        const std::string row = "row " + std::to_string(i);
        for (const double d : {1.0, -2.5, 1.5})
          step(row + " rhs moved" + how, [i, d, sums](class_copy &c) {
            c.rhs[i] += d;
            if (sums) c.refresh(i);
          });
        for (int q = kept.lp.arow->starts[i]; q < kept.lp.arow->starts[i + 1]; ++q)
          for (const double f : {2.0, 0.5})
            step(row + " entry scaled" + how, [i, q, f, sums](class_copy &c) {
              c.scale_entry(i, q, f);
              if (sums) c.refresh(i);
            });
      }
      for (int j = 0; j < n; ++j) {
        if (kept.ip.intmap && kept.ip.intmap[j] >= 0) continue;
        const std::string col = "column " + std::to_string(j);
        const double l = kept.lb[j], u = kept.ub[j];
        for (const double v : {l, u})
          step(col + " upper bound set" + how, [j, v, sums](class_copy &c) {
            c.ub[j] = v;
            if (sums) c.refresh_column(j);
          });
      }
    }
    // Stored data the pass reads or writes, moved by hand.
    for (int i = 0; i < m; ++i) {
      const std::string row = "row " + std::to_string(i);
      step(row + " class stored over",
           [i](class_copy &c) { c.lp.rowclass[i] = static_cast<char>(RCLS_KNAPSACK); });
      step(row + " conflict mark set", [i](class_copy &c) { c.lp.rowmark[i] |= ROWM_CONFLICT; });
      for (const double d : {-1.0, 1e3}) {
        step(row + " least activity moved", [i, d](class_copy &c) { c.lp.row_minres[i] -= d; });
        step(row + " greatest activity moved", [i, d](class_copy &c) { c.lp.row_maxres[i] += d; });
      }
      step(row + " sums refreshed", [i](class_copy &c) { c.refresh(i); });
    }
    // Integer bounds moved alone and then with the rows of their column
    // flagged for a refresh of their sums (the only rows whose pass reads
    // them), and entry counts moved without removing their column.
    for (int t = 0; t < kept.ip.nint; ++t) {
      if (kept.ip.ilb[t] < -1000 || kept.ip.iub[t] > 1000) continue;
      const int j = kept.ip.intlist[t];
      const std::string col = "integer column " + std::to_string(j);
      step(col + " integer bounds widened", [t](class_copy &c) { --c.ip.ilb[t], ++c.ip.iub[t]; });
      for (const int flag : {ROWF_UNSAFE, ROWF_INEXACT}) {
        step(col + " rows flagged", [j, flag](class_copy &c) {
          for (int p = c.lp.acol->starts[j]; p < c.lp.acol->starts[j + 1]; ++p)
            c.lp.rowflags[c.lp.acol->indices[p]] |= flag;
        });
        step(col + " integer bounds moved", [t](class_copy &c) { --c.ip.ilb[t], ++c.ip.iub[t]; });
      }
      step(col + " integer bounds restored",
           [t](class_copy &c) { c.ip.ilb[t] += 3, c.ip.iub[t] -= 3; });
    }
    for (int j = 0; j < n; j += 2)
      step("column " + std::to_string(j) + " entry count moved",
           [j](class_copy &c) { c.colcnt[j] = c.colcnt[j] > 0 ? c.colcnt[j] - 1 : 1; });
    // Removed columns last: their entries leave the rows for good.
    for (int j = 0; j < n; j += 3)
      step("column " + std::to_string(j) + " removed", [j](class_copy &c) { c.colcnt[j] = -1; });
    EXPECT_GT(steps, 20);
    EXPECT_GT(moved, 0) << "no edit moved a row class";
  }
}

}  // namespace

namespace {

// The single-row classification answers from its memo as it answers anew,
// on a table of edits of everything it reads: right-hand sides,
// coefficients, bounds, entry counts and integer positions of the columns,
// the row's sense and flags, and its activity sums. Every row is asked
// through the memo, then again with the memo emptied.
TEST(RowClassSingleRowMemo, KeptAnswerAgreesWithFreshOne) {
  for (const char *name : {"exmip1.mps", "p0033.mps"}) {
    SCOPED_TRACE(name);
    class_copy c;
    ASSERT_TRUE(c.load(name)) << name << " not available";
    const int n = c.lp.n, m = c.lp.m;
    struct answer {
      int cls, infeasible, intflag;
      bool operator==(const answer &) const = default;
    };
    auto ask_all = [&c, m]() {
      std::vector<answer> a(m);
      for (int i = 0; i < m; ++i) {
        a[i].intflag = 0;
        a[i].cls = mip_rowclass_irow(&c.pd, &c.par, &a[i].infeasible, &a[i].intflag, i);
      }
      return a;
    };
    int moved = 0;
    std::vector<answer> last;
    auto step = [&](const std::string &what, const std::function<void()> &edit) {
      SCOPED_TRACE(what);
      edit();
      const std::vector<answer> kept = ask_all();
      c.pd.irmemo.m = -1;
      const std::vector<answer> fresh = ask_all();
      for (int i = 0; i < m; ++i) {
        EXPECT_EQ(kept[i].cls, fresh[i].cls) << "row " << i;
        EXPECT_EQ(kept[i].infeasible, fresh[i].infeasible) << "row " << i;
        EXPECT_EQ(kept[i].intflag, fresh[i].intflag) << "row " << i;
      }
      moved += !last.empty() && !(fresh == last);
      last = fresh;
    };
    step("first answers", [] {});
    for (int i = 0; i < m; ++i) {
      const std::string row = "row " + std::to_string(i);
      for (const double d : {1.0, -2.5, 1.5})
        step(row + " rhs moved", [&c, i, d] { c.rhs[i] += d; });
      for (int q = c.lp.arow->starts[i]; q < c.lp.arow->starts[i + 1]; ++q)
        for (const double f : {2.0, -1.0, -0.5})
          step(row + " entry scaled", [&c, i, q, f] { c.lp.arow->values[q] *= f; });
      const int type = c.lp.rowtype[i];
      if (type != LPD_ROW_EQ) {
        step(row + " sense turned", [&c, i, type] { c.lp.rowtype[i] = -type; });
        step(row + " sense back", [&c, i, type] { c.lp.rowtype[i] = type; });
      }
      for (const double d : {-1.0, 1e3, -999.0}) {
        step(row + " least activity moved", [&c, i, d] { c.lp.row_minres[i] -= d; });
        step(row + " greatest activity moved", [&c, i, d] { c.lp.row_maxres[i] += d; });
      }
      for (int *counts : {c.lp.row_nnz, c.lp.row_nmin, c.lp.row_nmax}) {
        const int was = counts[i], all = c.lp.row_nnz[i];
        for (const int v : {was - 1, all, all - 1, was})
          step(row + " count set", [counts, i, v] { counts[i] = v; });
      }
      step(row + " flagged unsafe", [&c, i] { c.lp.rowflags[i] |= ROWF_UNSAFE; });
    }
    for (int j = 0; j < n; ++j) {
      const std::string col = "column " + std::to_string(j);
      const double l = c.lb[j], u = c.ub[j];
      step(col + " fixed", [&c, j, l] { c.ub[j] = l; });
      step(col + " freed", [&c, j, u] { c.ub[j] = u; });
      step(col + " lower bound moved", [&c, j, l] { c.lb[j] = l - 1.0; });
      step(col + " lower bound back", [&c, j, l] { c.lb[j] = l; });
      step(col + " removed", [&c, j] { c.colcnt[j] = -1 - c.colcnt[j]; });
      step(col + " back", [&c, j] { c.colcnt[j] = -1 - c.colcnt[j]; });
      step(col + " entry count moved", [&c, j] { c.colcnt[j] += 2; });
      step(col + " entry count back", [&c, j] { c.colcnt[j] -= 2; });
      if (c.ip.intmap && c.ip.intmap[j] >= 0) {
        const int k = c.ip.intmap[j];
        step(col + " made continuous", [&c, j] { c.ip.intmap[j] = -1; });
        step(col + " integer again", [&c, j, k] { c.ip.intmap[j] = k; });
      }
    }
    EXPECT_GT(moved, 0) << "no edit moved an answer";
  }
}

}  // namespace

namespace {

// The column classification of one state under the set-packing flag words
// (gub, set), as the caller sees it.
struct column_output {
  std::vector<int16_t> cls;
  std::vector<int> colflags, rowmark, rowflags, out;
  bool operator==(const column_output &) const = default;
};

int c_first_entry(const class_copy &c, int i) {
  return c.lp.arow->starts[i] < c.lp.arow->starts[i + 1] ? c.lp.arow->starts[i] : -1;
}

column_output classify_columns(class_copy &c, int gub, int set) {
  const int n = c.lp.n, m = c.lp.m;
  std::vector<int> out(2 * static_cast<size_t>(n) + 2, -7);
  lpdata_colcla(c.model, &c.lp, c.lp.colclass, c.lp.rowclass, c.ip.intmap, c.colcnt.data(),
                c.lb.data(), c.ub.data(), c.cost.data(), c.rhs.data(), out.data(), gub, set);
  return {span_of(c.lp.colclass, n), span_of(c.lp.colflags, n), span_of(c.lp.rowmark, m),
          span_of(c.lp.rowflags, m), out};
}

// A column classification that repeats the last one's reads (the second
// of two passes under either flag word) answers as one made afresh, on a
// table of edits of everything it reads between the pairs: bounds, costs,
// right-hand sides, coefficients, removed columns, row classes, row
// orientation marks and the column flags it reads. The fresh passes are
// made on a copy of the state, each after another model's pass.
TEST(ColumnClassMemo, RepeatedPassAgreesWithFreshOne) {
  class_copy kept, fresh, other;
  ASSERT_TRUE(kept.load("p0033.mps") && fresh.load("p0033.mps") && other.load("exmip1.mps"));
  kept.classify(true), fresh.classify(true), other.classify(true);
  const int n = kept.lp.n, m = kept.lp.m;
  int moved = 0;
  column_output last;
  auto step = [&](const std::string &what, const std::function<void(class_copy &)> &edit) {
    SCOPED_TRACE(what);
    edit(kept), edit(fresh);
    for (const int flags : {0, 1}) {
      int t = 0;
      for (const int f : {flags, 1 - flags, flags}) {
        const column_output a = classify_columns(kept, f, f);
        classify_columns(other, 0, 0);
        EXPECT_TRUE(a == classify_columns(fresh, f, f)) << "pass " << t++ << ", flags " << f;
        moved += !(a == last);
        last = a;
      }
    }
  };
  step("first passes", [](class_copy &) {});
  for (int j = 0; j < n; j += 2) {
    const std::string col = "column " + std::to_string(j);
    step(col + " fixed", [j](class_copy &c) { c.ub[j] = c.lb[j]; });
    step(col + " freed", [j](class_copy &c) { c.ub[j] = c.lb[j] + 1.0; });
    step(col + " cost turned", [j](class_copy &c) { c.cost[j] = -c.cost[j] - 1.0; });
    step(col + " removed", [j](class_copy &c) { c.colcnt[j] = -1 - c.colcnt[j]; });
    step(col + " back", [j](class_copy &c) { c.colcnt[j] = -1 - c.colcnt[j]; });
    step(col + " read flag turned", [j](class_copy &c) { c.lp.colflags[j] ^= COLF_BYFIRSTROW; });
    step(col + " read flag back", [j](class_copy &c) { c.lp.colflags[j] ^= COLF_BYFIRSTROW; });
  }
  for (int i = 0; i < m; ++i) {
    const std::string row = "row " + std::to_string(i);
    step(row + " rhs moved", [i](class_copy &c) { c.rhs[i] = 0.0; });
    step(row + " made a variable bound",
         [i](class_copy &c) { c.lp.rowclass[i] = static_cast<char>(RCLS_VARBOUND); });
    step(row + " made a set row",
         [i](class_copy &c) { c.lp.rowclass[i] = static_cast<char>(RCLS_SETPACK); });
    step(row + " oriented", [i](class_copy &c) { c.lp.rowflags[i] ^= ROWF_ORIENT_UP; });
    const int q = c_first_entry(kept, i);
    if (q >= 0) step(row + " entry scaled", [i, q](class_copy &c) { c.scale_entry(i, q, -2.0); });
  }
  EXPECT_GT(moved, 10) << "the edits moved too few passes";
}

}  // namespace
