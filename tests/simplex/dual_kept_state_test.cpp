// What the dual keeps on its record between runs (the row copy as built and
// the storage of its arrays): a run that starts from it makes the pivots a
// run on a fresh record makes, and a changed matrix is never solved with
// the copy of the old one.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <ostream>
#include <random>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "common/netlib_fixture.h"
#include "lu/slu.h"
#include "model/objective_in_place.h"
#include "simplex/dual.h"
#include "simplex/glp.h"
#include "simplex/primal.h"
#include "simplex_fixture.h"

namespace spx_test {
namespace {

class DualKept : public TwoModelTest {
 protected:
  static double pobj(ZQmodel *md) {
    double v = 0;
    EXPECT_EQ(ZQgetInfo(md, ZQ_DINFO_POBJ, &v), 0);
    return v;
  }
  static int status(ZQmodel *md) {
    int s = 0;
    EXPECT_EQ(ZQgetInfo(md, ZQ_IINFO_MODEL_STATUS, &s), 0);
    return s;
  }
  // The last runs of the two models took the same iterations and ended with
  // the same status and the same objective bits.
  static void expect_same_run(ZQmodel *md, ZQmodel *ref) {
    EXPECT_EQ(md->glp_->iter, ref->glp_->iter);
    EXPECT_EQ(status(md), status(ref));
    const double a = pobj(md), b = pobj(ref);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << a << " against " << b;
  }
};

// The methods' record released: the next run builds it anew from the work
// record (row copy, array storage and factors included).
void drop_kept(ZQmodel *md) {
  if (md->glp_) glp_bridge_drop(md->glp_);
}

// The basic column with the largest value (ties to the lower index), or -1.
int largest_basic(const ZQmodel *md) {
  const ZQsol *s = md->sol;
  int best = -1;
  for (int j = 0; j < md->nvars; ++j)
    if (s->cbas[j] >= 0 && s->x[j] > 1e-3 && md->lb[j] == 0 &&
        (best < 0 || s->x[j] > s->x[best]))
      best = j;
  return best;
}

// The work record's basis solves (B^-T of a few unit rows and of a vector
// of ones), as dense columns.
std::vector<std::vector<double>> record_btrans(ZQmodel *md) {
  const int m = md->ncons;
  std::vector<std::vector<double>> out;
  std::vector<int> idx(static_cast<size_t>(m)), oidx(static_cast<size_t>(m));
  std::vector<double> val(static_cast<size_t>(m)), oval(static_cast<size_t>(m));
  for (const int r : {0, m / 2, m - 1, -1}) {
    int nin = 0;
    if (r >= 0) {
      idx[0] = r, val[0] = 1.0, nin = 1;
    } else {
      for (int i = 0; i < m; ++i) idx[i] = i, val[i] = 1.0;
      nin = m;
    }
    int nout = 0;
    std::vector<double> dense(static_cast<size_t>(m), 0.0);
    EXPECT_EQ(ZQdoBTRAN(md, nin, idx.data(), val.data(), &nout, oidx.data(), oval.data()), 0);
    for (int k = 0; k < nout; ++k) dense[oidx[k]] = oval[k];
    out.push_back(dense);
  }
  return out;
}

// A tree search's use of the record: bound edits written into the resident
// record and a warm dual re-solve after each. The methods' record that
// keeps its state from run to run and one built anew for every run must
// take the same pivots: the same iteration counts, statuses and objective
// bits. The work record's factors, taken over from the run that ended on a
// clean factorisation of its final basis, must solve bit for bit as the
// record's own factorisation of that basis does.
class DualKeptSequence : public DualKept, public testing::WithParamInterface<const char *> {};

TEST_P(DualKeptSequence, WarmResolvesPivotAsOnAFreshRecord) {
  const char *name = GetParam();
  TARVO_READ_NETLIB(model_, name, 1);
  ZQmodel *ref = second();
  TARVO_READ_NETLIB(ref, name, 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  ASSERT_EQ(ZQsplexOptimize(ref, 2), 0);
  ASSERT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  int resolves = 0, kept_runs = 0, factors_saved = 0, record_factors = 0;
  int j = -1;
  double saved = 0;
  bool lower = false;
  for (int step = 0; step < 10; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // Even steps move the largest basic column off its value: its upper
    // bound to half the value, or without one its lower bound half as far
    // above it. Odd steps give the bound back, so the basis moves both ways
    // (an infeasible step is compared as well). A column the record cannot
    // take the bound of in place ends the sequence.
    double v;
    if (step % 2 == 0) {
      j = largest_basic(model_);
      if (j < 0) break;
      ASSERT_EQ(j, largest_basic(ref));
      const double x = model_->sol->x[j];
      lower = model_->ub[j] >= ZQ_INFINITY;
      saved = lower ? model_->lb[j] : model_->ub[j];
      v = lower ? 1.5 * x : x / 2;
    } else {
      v = saved;
    }
    ASSERT_NE(model_->glp_, nullptr);
    ASSERT_NE(ref->glp_, nullptr);
    const int taken = spx_record_set_bounds(model_->glp_, 1, &j, &v, lower);
    ASSERT_EQ(spx_record_set_bounds(ref->glp_, 1, &j, &v, lower), taken);
    if (taken != 0) break;
    (lower ? model_->lb : model_->ub)[j] = v;
    (lower ? ref->lb : ref->ub)[j] = v;
    drop_kept(ref);
    const bool had_keep = model_->glp_->solver && model_->glp_->solver->dualkeep;
    ASSERT_NE(model_->glp_->slu, nullptr);
    const int own0 = model_->glp_->slu->ntot;
    ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
    ASSERT_EQ(ZQsplexReoptimize(ref, 2), 0);
    kept_runs += had_keep ? 1 : 0;
    ++resolves;
    // Factorisations of the methods' record in this run: never more than
    // the fresh record's; fewer when it took over its predecessor's factors.
    const pglp *pk = model_->glp_->solver, *pr = ref->glp_->solver;
    ASSERT_TRUE(pk && pr && pk->slu && pr->slu);
    EXPECT_LE(pk->slu->ntot, pr->slu->ntot);
    factors_saved += pr->slu->ntot - pk->slu->ntot;
    expect_same_run(model_, ref);
    record_factors += model_->glp_->slu->ntot - own0;
    // The reference record factorises its final basis itself.
    ASSERT_TRUE(std::equal(model_->glp_->rbas, model_->glp_->rbas + model_->glp_->m,
                           ref->glp_->rbas));
    ASSERT_EQ(spx_factor(ref->glp_), 0);
    EXPECT_EQ(record_btrans(model_), record_btrans(ref));
  }
  EXPECT_GE(resolves, 2);
  EXPECT_GE(kept_runs, 1);  // the record did start runs from what it kept
  // Factors were taken over rather than made again: by the renewed methods'
  // record from its predecessor or from the work record, and by the work
  // record from the run.
  EXPECT_GE(factors_saved + resolves - record_factors, 1);
  EXPECT_LT(record_factors, resolves);
}

// A basis change made by hand on the work record (a forced pivot) leaves
// its factors behind: the next run must not take them for the new heading.
// The re-solve is compared with a record that factorised the forced basis
// itself first: the same iterations, status, objective bits and basis
// solves afterwards.
TEST_P(DualKeptSequence, ForcedPivotLeavesNoFactorsForTheNextRun) {
  const char *name = GetParam();
  TARVO_READ_NETLIB(model_, name, 1);
  ZQmodel *ref = second();
  TARVO_READ_NETLIB(ref, name, 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  ASSERT_EQ(ZQsplexOptimize(ref, 2), 0);
  glp *g = model_->glp_, *h = ref->glp_;
  ASSERT_TRUE(g && h);
  int forced = 0;
  for (int k = 0; k < g->n && forced < 3; ++k) {
    if (g->cbas[k] != -1 || g->col[k].len < 2 || h->cbas[k] != -1) continue;
    SCOPED_TRACE("column " + std::to_string(k));
    if (zqi_spx_ppivotin(g, k) != 0) continue;
    ASSERT_EQ(zqi_spx_ppivotin(h, k), 0);
    ASSERT_TRUE(std::equal(g->rbas, g->rbas + g->m, h->rbas));
    ASSERT_EQ(spx_factor(h), 0);
    ++forced;
    ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
    ASSERT_EQ(ZQsplexReoptimize(ref, 2), 0);
    g = model_->glp_, h = ref->glp_;
    ASSERT_TRUE(g && h);
    expect_same_run(model_, ref);
    EXPECT_EQ(record_btrans(model_), record_btrans(ref));
  }
  EXPECT_GE(forced, 1);
}

// Strong branching's use of the record: the node's optimal basis loaded
// back before each trial, one bound moved, a dual re-solve, the bound given
// back. Every trial starts from the same heading and costs, with the kept
// row copy of the earlier runs; the trials (each column twice, in turn) must
// pivot as on a record built anew for each one.
TEST_P(DualKeptSequence, TrialsFromOneBasisPivotAsOnAFreshRecord) {
  const char *name = GetParam();
  TARVO_READ_NETLIB(model_, name, 1);
  ZQmodel *ref = second();
  TARVO_READ_NETLIB(ref, name, 1);
  for (ZQmodel *md : {model_, ref}) {
    ASSERT_EQ(ZQsetModelIntParameter(md, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    md->SplexPam_->inMIP = 1;  // the record takes loaded bases in place
  }
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  ASSERT_EQ(ZQsplexOptimize(ref, 2), 0);
  ASSERT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  std::vector<int> cb(model_->nvars), rb(model_->ncons);
  ASSERT_EQ(ZQgetBasis(model_, cb.data(), rb.data()), 0);
  // Basic columns at a positive value with a zero lower bound, largest first.
  std::vector<int> cols;
  for (int j = 0; j < model_->nvars; ++j)
    if (cb[j] >= 0 && model_->sol->x[j] > 1e-3 && model_->lb[j] == 0) cols.push_back(j);
  std::sort(cols.begin(), cols.end(), [&](int a, int b) {
    return model_->sol->x[a] > model_->sol->x[b] || (model_->sol->x[a] == model_->sol->x[b] && a < b);
  });
  if (cols.size() > 4) cols.resize(4);
  ASSERT_FALSE(cols.empty());
  std::vector<double> xs;
  for (const int j : cols) xs.push_back(model_->sol->x[j]);
  int trials = 0;
  for (int t = 0; t < 2 * static_cast<int>(cols.size()); ++t) {
    SCOPED_TRACE("trial " + std::to_string(t));
    const int k = t % static_cast<int>(cols.size());
    int j = cols[k];
    ASSERT_EQ(ZQloadBasis(model_, cb.data(), rb.data()), 0);
    ASSERT_EQ(ZQloadBasis(ref, cb.data(), rb.data()), 0);
    ASSERT_NE(model_->glp_, nullptr);
    ASSERT_NE(ref->glp_, nullptr);
    // The upper bound to half the value, or without one the lower bound
    // half as far above it (a bound of the same kind: the record takes it).
    const bool lower = model_->ub[j] >= ZQ_INFINITY;
    double *mb = lower ? model_->lb : model_->ub, *rb_ = lower ? ref->lb : ref->ub;
    const double saved = mb[j], v = lower ? 1.5 * xs[k] : xs[k] / 2;
    const int taken = spx_record_set_bounds(model_->glp_, 1, &j, &v, lower);
    ASSERT_EQ(spx_record_set_bounds(ref->glp_, 1, &j, &v, lower), taken);
    if (taken != 0) continue;
    mb[j] = rb_[j] = v;
    drop_kept(ref);
    ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
    ASSERT_EQ(ZQsplexReoptimize(ref, 2), 0);
    ++trials;
    expect_same_run(model_, ref);
    for (int i = 0; i < model_->ncons; ++i) {
      const double ya = model_->sol->y[i], yb = ref->sol->y[i];
      ASSERT_EQ(std::memcmp(&ya, &yb, sizeof ya), 0) << "row " << i;
    }
    ASSERT_EQ(spx_record_set_bounds(model_->glp_, 1, &j, &saved, lower), 0);
    ASSERT_EQ(spx_record_set_bounds(ref->glp_, 1, &j, &saved, lower), 0);
    mb[j] = rb_[j] = saved;
  }
  EXPECT_GE(trials, 2);
  model_->SplexPam_->inMIP = ref->SplexPam_->inMIP = 0;
}

// afiro and sc105 hold few distinct values (the packed copy), boeing2 and
// israel many (the general form).
// Whether the primal's own work arrays of a record hold what a record's
// set-up gives them (what a first run finds), at the record's sizes.
bool primal_arrays_as_set(const pglp *p) {
  const size_t m = static_cast<size_t>(p->m), N = static_cast<size_t>(p->n + p->m);
  const bool sized =
      p->rowmark.size() == m && p->colflag.size() == N && p->aq.size() == m + 1 &&
      p->aqind.size() == m + 1 && p->rho.size() == m + 1 && p->rhoind.size() == m + 1 &&
      p->alphar.size() == N && p->alpharind.size() == N && p->dwork.size() == N + m + 1 &&
      p->iwork.size() == N + m + 1 && p->rcand_i.size() == m + 1 && p->rcand_r.size() == m + 1 &&
      p->plist.size() == N && p->pkey.size() == 2 * N + 2 && p->pweight.size() == N &&
      p->pshiftrhs.size() == m + 1 && p->shiftamt.size() == N && p->shiftflag.size() == N;
  const auto all = [](const auto &v, auto x) {
    return std::all_of(v.begin(), v.end(), [x](auto e) { return e == x; });
  };
  return sized && all(p->rowmark, 'N') && all(p->colflag, 0) && all(p->aq, 0.0) &&
         all(p->aqind, 0) && all(p->rho, 0.0) && all(p->rhoind, 0) && all(p->alphar, 0.0) &&
         all(p->alpharind, 0) && all(p->dwork, 0.0) && all(p->iwork, 0) && all(p->rcand_i, 0) &&
         all(p->rcand_r, 0.0) && all(p->plist, 0) && all(p->pkey, 0) && all(p->pweight, 1.0) &&
         all(p->pshiftrhs, 0.0) && all(p->shiftamt, 0.0) && all(p->shiftflag, 0) &&
         std::all_of(p->bhead, p->bhead + 101, [](int b) { return b == -1; }) &&
         std::all_of(p->btail, p->btail + 101, [](int b) { return b == -1; });
}

// Warm re-solves that alternate the primal and the dual after bound edits.
// The record renewed after each edit keeps the storage of the primal's
// arrays and sets them again only when a primal run wrote them: after a
// dual run they are still as set, after a primal run they are set anew
// when the primal next asks for them, so that every run, by either method,
// pivots as on a record built anew.
TEST_P(DualKeptSequence, RenewedRecordHoldsThePrimalsArraysAsSet) {
  const char *name = GetParam();
  TARVO_READ_NETLIB(model_, name, 1);
  ZQmodel *ref = second();
  TARVO_READ_NETLIB(ref, name, 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 1), 0);
  ASSERT_EQ(ZQsplexOptimize(ref, 1), 0);
  int resolves = 0, after_primal_written = 0;
  int j = -1;
  double saved = 0;
  bool lower = false;
  for (int step = 0; step < 8; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    double v;
    if (step % 2 == 0) {
      j = largest_basic(model_);
      if (j < 0) break;
      const double x = model_->sol->x[j];
      lower = model_->ub[j] >= ZQ_INFINITY;
      saved = lower ? model_->lb[j] : model_->ub[j];
      v = lower ? 1.5 * x : x / 2;
    } else {
      v = saved;
    }
    glp *g = model_->glp_;
    ASSERT_TRUE(g && g->solver && ref->glp_);
    // Steps 0, 1, 4, 5 re-solve by the dual, steps 2, 3, 6, 7 by the primal,
    // after a first solve by the primal.
    const bool primal_ran = step == 0 || ((step - 1) / 2) % 2 == 1;
    if (primal_ran && !primal_arrays_as_set(g->solver)) ++after_primal_written;
    const int taken = spx_record_set_bounds(g, 1, &j, &v, lower);
    ASSERT_EQ(spx_record_set_bounds(ref->glp_, 1, &j, &v, lower), taken);
    if (taken != 0) break;
    (lower ? model_->lb : model_->ub)[j] = v;
    (lower ? ref->lb : ref->ub)[j] = v;
    drop_kept(ref);
    int err = 0;
    pglp *p = glp_bridge_attach(g, &err);
    ASSERT_NE(p, nullptr) << err;
    // Still to be set exactly when a primal run wrote them since they were.
    EXPECT_EQ(p->primal_work_due, primal_ran);
    primal_own_work(p);
    EXPECT_TRUE(primal_arrays_as_set(p));
    const int method = (step / 2) % 2 == 0 ? 2 : 1;  // 2 dual, 1 primal
    ASSERT_EQ(ZQsplexReoptimize(model_, method), 0);
    ASSERT_EQ(ZQsplexReoptimize(ref, method), 0);
    ++resolves;
    expect_same_run(model_, ref);
  }
  EXPECT_GE(resolves, 4);
  // A primal run did write the arrays, which the renewed record set again.
  EXPECT_GE(after_primal_written, 1);
}

// A record solved by the dual alone has the primal's own arrays still to
// set (unless the dual handed its end to the primal); a primal re-solve after a bound edit sets
// them as a record's set-up once did and pivots as the same re-solve on a record whose arrays were
// set before the dual ran.
TEST_P(DualKeptSequence, PrimalAfterTheDualFindsItsArraysAsSet) {
  const char *name = GetParam();
  TARVO_READ_NETLIB(model_, name, 1);
  ZQmodel *ref = second();
  TARVO_READ_NETLIB(ref, name, 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  ASSERT_EQ(ZQsplexOptimize(ref, 2), 0);
  ASSERT_TRUE(model_->glp_ && model_->glp_->solver && ref->glp_ && ref->glp_->solver);
  // Still to set unless the dual handed over to the primal for its end.
  const bool due = ref->glp_->solver->primal_work_due;
  EXPECT_EQ(model_->glp_->solver->primal_work_due, due);
  primal_own_work(ref->glp_->solver);
  if (due) {
    EXPECT_TRUE(primal_arrays_as_set(ref->glp_->solver));
  }
  const int j = largest_basic(model_);
  ASSERT_GE(j, 0);
  const bool lower = model_->ub[j] >= ZQ_INFINITY;
  const double x = model_->sol->x[j], v = lower ? 1.5 * x : x / 2;
  const int taken = spx_record_set_bounds(model_->glp_, 1, &j, &v, lower);
  ASSERT_EQ(spx_record_set_bounds(ref->glp_, 1, &j, &v, lower), taken);
  ASSERT_EQ(taken, 0);
  (lower ? model_->lb : model_->ub)[j] = v;
  (lower ? ref->lb : ref->ub)[j] = v;
  ASSERT_EQ(ZQsplexReoptimize(model_, 1), 0);
  ASSERT_EQ(ZQsplexReoptimize(ref, 1), 0);
  expect_same_run(model_, ref);
}

// The pivot row, the row of the inverse, the pivot column and the flip
// column a run leaves in its record's storage: all zero (a run takes them as
// they are instead of clearing them), for dual re-solves after bound edits
// and for trials loaded back on one basis, in and out of a tree search. Each
// run pivots as on a record built anew.
TEST_P(DualKeptSequence, StorageHoldsZeroPivotVectorsBetweenRuns) {
  const char *name = GetParam();
  TARVO_READ_NETLIB(model_, name, 1);
  ZQmodel *ref = second();
  TARVO_READ_NETLIB(ref, name, 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  ASSERT_EQ(ZQsplexOptimize(ref, 2), 0);
  const auto zero = [](const std::vector<double> &v, size_t len) {
    return v.size() == len && std::all_of(v.begin(), v.end(), [](double x) {
             return std::bit_cast<std::uint64_t>(x) == 0;
           });
  };
  int resolves = 0, moved = 0, shifts_clean = 0;
  double last = pobj(model_);
  int j = -1;
  double saved = 0;
  bool lower = false;
  for (int step = 0; step < 16; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    // The second half of the sequence runs as in a tree search.
    model_->SplexPam_->inMIP = ref->SplexPam_->inMIP = step >= 8 ? 1 : 0;
    double v;
    if (step % 2 == 0) {
      j = largest_basic(model_);
      if (j < 0) break;
      ASSERT_EQ(j, largest_basic(ref));
      const double x = model_->sol->x[j];
      lower = model_->ub[j] >= ZQ_INFINITY;
      saved = lower ? model_->lb[j] : model_->ub[j];
      v = lower ? 1.5 * x : x / 2;
    } else {
      v = saved;
    }
    ASSERT_TRUE(model_->glp_ && ref->glp_);
    const int taken = spx_record_set_bounds(model_->glp_, 1, &j, &v, lower);
    ASSERT_EQ(spx_record_set_bounds(ref->glp_, 1, &j, &v, lower), taken);
    if (taken != 0) break;
    (lower ? model_->lb : model_->ub)[j] = v;
    (lower ? ref->lb : ref->ub)[j] = v;
    drop_kept(ref);
    ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
    ASSERT_EQ(ZQsplexReoptimize(ref, 2), 0);
    ++resolves;
    expect_same_run(model_, ref);
    const double a = pobj(model_);
    for (int i = 0; i < model_->ncons; ++i) {
      const double ya = model_->sol->y[i], yb = ref->sol->y[i];
      ASSERT_EQ(std::memcmp(&ya, &yb, sizeof ya), 0) << "row " << i;
    }
    moved += a != last ? 1 : 0;
    last = a;
    const pglp *p = model_->glp_->solver;
    ASSERT_TRUE(p && p->dualkeep);
    const dual_work &st = p->dualkeep->spare;
    const size_t N = static_cast<size_t>(p->n + p->m), m1 = static_cast<size_t>(p->m) + 1;
    EXPECT_TRUE(st.pivrow_clean);
    EXPECT_TRUE(zero(st.alphar, N));
    EXPECT_TRUE(zero(st.rho, m1));
    EXPECT_TRUE(zero(st.aq, m1));
    EXPECT_TRUE(zero(st.dx, m1));
    // A run that ended with no cost shift in force leaves the shifts and
    // tau zero for the next run, which takes them as they are.
    if (st.shifts_clean) {
      ++shifts_clean;
      EXPECT_TRUE(zero(st.cshift, N));
      EXPECT_TRUE(zero(st.tau, m1));
    }
  }
  EXPECT_GE(resolves, 4);
  EXPECT_GE(shifts_clean, 1);
  // The edits moved the optimum: the runs pivoted, so the vectors were written.
  EXPECT_GE(moved, 2);
  model_->SplexPam_->inMIP = ref->SplexPam_->inMIP = 0;
}

INSTANTIATE_TEST_SUITE_P(Netlib, DualKeptSequence,
                         testing::Values("afiro", "sc105", "adlittle", "boeing2", "israel"));

// A run stopped by its iteration limit, perturbed costs and all, leaves
// its storage with zero shifts and tau when it says so: the run that goes
// on from that basis takes them as they are and pivots as a run on a fresh
// record does.
TEST_P(DualKeptSequence, RunStoppedByItsLimitLeavesZeroShiftsToTheNext) {
  const char *name = GetParam();
  TARVO_READ_NETLIB(model_, name, 1);
  ZQmodel *ref = second();
  TARVO_READ_NETLIB(ref, name, 1);
  const auto zero = [](const std::vector<double> &v) {
    return std::all_of(v.begin(), v.end(),
                       [](double x) { return std::bit_cast<std::uint64_t>(x) == 0; });
  };
  for (const int limit : {2, 5, 10, 20, 40, 80}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    for (ZQmodel *md : {model_, ref}) {
      drop_kept(md);
      ASSERT_EQ(ZQsetModelIntParameter(md, ZQ_IPARAM_LP_ITRLMT, limit), 0);
      ZQsplexOptimize(md, 2);
    }
    expect_same_run(model_, ref);
    const pglp *p = model_->glp_ ? model_->glp_->solver : nullptr;
    ASSERT_TRUE(p && p->dualkeep);
    const dual_work &st = p->dualkeep->spare;
    if (st.shifts_clean) {
      EXPECT_TRUE(zero(st.cshift));
      EXPECT_TRUE(zero(st.tau));
    }
    for (ZQmodel *md : {model_, ref})
      ASSERT_EQ(ZQsetModelIntParameter(md, ZQ_IPARAM_LP_ITRLMT, 1000000), 0);
    drop_kept(ref);
    ZQsplexReoptimize(model_, 2);
    ZQsplexReoptimize(ref, 2);
    expect_same_run(model_, ref);
  }
}

// The row copy a run takes from what its record kept is, position for
// position, the one a fresh build makes for the same statuses: the same
// row starts, split points, cross positions, variables and values. A copy
// kept after its first partition (or a split point carried over) would
// give the rows another order, and the ratio tests other ties.
struct RowsCase {
  const char *name;
  bool few_values;    // entries drawn from five values (the packed form)
  bool allow_packed;  // the form asked for
};

void PrintTo(const RowsCase &c, std::ostream *os) { *os << c.name; }

class DualKeptRows : public DualKept, public testing::WithParamInterface<RowsCase> {};

TEST_P(DualKeptRows, KeptCopyIsTheFreshBuildForEveryStatusPattern) {
  const RowsCase &c = GetParam();
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  // Large enough for more distinct values than the packed form holds.
  const int m = 40, n = 90;
  Lp lp;
  for (int j = 0; j < n; ++j) {
    lp.beg.push_back(static_cast<int>(lp.rows.size()));
    for (int i = 0; i < m; ++i) {
      if (u01(rng) > 0.35) continue;
      lp.rows.push_back(i);
      static const double few[] = {1, -1, 2, 0.5, -3};
      lp.vals.push_back(c.few_values ? few[rng() % 5] : 0.1 + u01(rng));
    }
    lp.c.push_back(u01(rng) - 0.5);
    lp.lb.push_back(0);
    lp.ub.push_back(1 + j % 3);
  }
  lp.beg.push_back(static_cast<int>(lp.rows.size()));
  lp.b.assign(m, 1.0);
  lp.types.assign(m, 'L');
  ASSERT_EQ(load(lp), 0);
  int err = 0;
  pglp *kept = primal_lpini(model_, &err);
  ASSERT_NE(kept, nullptr) << err;
  pglp *fresh = primal_lpini(model_, &err);
  ASSERT_NE(fresh, nullptr) << err;
  kept->dualkeep = new dual_keep();
  const int N = n + m;
  auto build = [&](pglp *p, dual_work &w) {
    w.p = p;
    w.m = m;
    w.n = n;
    w.N = N;
    ASSERT_EQ(dual_build_rows(w, c.allow_packed), 0);
  };
  dual_work a;  // the run's copy, kept across the patterns like a record's storage
  // Patterns come back, at once (the trials of one node start from the same
  // basis) and after another one.
  const int order[] = {0, 1, 1, 2, 1, 3, 3, 3, 0, 4};
  for (int step = 0; step < 10; ++step) {
    const int pattern = order[step];
    SCOPED_TRACE("step " + std::to_string(step) + ", pattern " + std::to_string(pattern));
    // Statuses only steer the partition: basic, at a bound or fixed.
    std::mt19937 srng(100 + pattern);
    for (int k = 0; k < N; ++k) {
      const double r = u01(srng);
      const int st = r < 0.4 ? 0 : r < 0.6 ? -4 : r < 0.8 ? -1 : -2;
      kept->cbas[k] = fresh->cbas[k] = st;
    }
    dual_work b;
    build(kept, a);
    build(fresh, b);
    // Kept from the second build on: a record solved once keeps nothing.
    ASSERT_EQ(kept->dualkeep->valid, step > 0);
    // The partition is kept from the first one made from the kept copy on.
    EXPECT_EQ(kept->dualkeep->split_valid, step >= 2);
    EXPECT_EQ(a.rcolbits > 0, c.allow_packed && c.few_values);
    ASSERT_EQ(a.rbeg, b.rbeg);
    EXPECT_EQ(a.rnnb, b.rnnb);
    EXPECT_EQ(a.rent, b.rent);
    EXPECT_EQ(a.rpos, b.rpos);
    for (int pos = 0; pos < a.rbeg[m]; ++pos) {
      ASSERT_EQ(dual_row_col(a, pos), dual_row_col(b, pos)) << "position " << pos;
      ASSERT_EQ(dual_row_val(a, pos), dual_row_val(b, pos)) << "position " << pos;
    }
    EXPECT_EQ(check_row(a), 0);
    // A run moves its working copy; the kept one stays as built.
    for (int pos = 0; pos + 1 < a.rbeg[m]; pos += 2) {
      std::swap(a.rent[pos], a.rent[pos + 1]);
      if (a.rcolbits)
        std::swap(a.rpk[pos], a.rpk[pos + 1]);
      else
        std::swap(a.rdat[pos], a.rdat[pos + 1]);
    }
  }
  primal_freeglp(kept);
  primal_freeglp(fresh);
}

INSTANTIATE_TEST_SUITE_P(Forms, DualKeptRows,
                         testing::Values(RowsCase{"packed", true, true},
                                         RowsCase{"few_values_general", true, false},
                                         RowsCase{"many_values", false, true}),
                         [](const testing::TestParamInfo<RowsCase> &info) {
                           return std::string(info.param.name);
                         });

// The partition of the built copy against the scan from both ends of each
// row, done here on the rows laid out in column order: the same entries,
// cross positions and front counts. Rows of 160 entries hold basic, fixed
// and nonbasic columns together, with fixed and basic entries on both sides
// of the split point and of the 64-position words the sides are kept in; rows of about 25
// entries lie within one word or across two, at every offset. Runs on one record
// alternate as a tree search has them: the copy made, taken whole, then put back from the moves the
// run before listed (pivots and a partition pass of a refactorisation among them), and taken whole
// again once a run moved more positions than its list holds. Runs that start from the statuses of
// the one before (the trials of a node) start from the partition kept with the sides, put back from
// the moves since or taken whole; a run on other sides after them goes back to the copy as built
// through those moves.
class DualBuiltSplit : public DualKept,
                       public testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(DualBuiltSplit, PartitionOfTheBuiltCopyIsTheScanFromBothEnds) {
  const bool packed = std::get<0>(GetParam()), short_rows = std::get<1>(GetParam());
  const int m = short_rows ? 40 : 4, n = short_rows ? 30 : 200, N = n + m;
  Lp lp;
  for (int j = 0; j < n; ++j) {
    lp.beg.push_back(static_cast<int>(lp.rows.size()));
    for (int i = 0; i < m; ++i) {
      if ((i + j) % 5 == 4) continue;
      lp.rows.push_back(i);
      lp.vals.push_back(packed ? 1.0 + (i + j) % 3 : 1.0 + 0.01 * (i * n + j));
    }
    lp.c.push_back(1.0);
    lp.lb.push_back(0);
    lp.ub.push_back(1);
  }
  lp.beg.push_back(static_cast<int>(lp.rows.size()));
  lp.b.assign(m, 1.0);
  lp.types.assign(m, 'L');
  ASSERT_EQ(load(lp), 0);
  int err = 0;
  pglp *p = primal_lpini(model_, &err);
  ASSERT_NE(p, nullptr) << err;
  p->dualkeep = new dual_keep();
  const int nz = p->colbeg[N];

  // The reference: each row's entries in column order (variable and column
  // entry), split by the scan from both ends.
  auto expect_scan = [&](const dual_work &w) {
    std::vector<std::vector<std::pair<int, int>>> rows(m);
    for (int j = 0; j < N; ++j)
      for (int k = p->colbeg[j]; k < p->colbeg[j + 1]; ++k) rows[p->colind[k]].push_back({j, k});
    auto front = [&](int j) { return p->cbas[j] < 0 && p->cbas[j] != -4; };
    int pos0 = 0;
    for (int i = 0; i < m; ++i) {
      auto &r = rows[i];
      int lo = 0, hi = static_cast<int>(r.size()) - 1;
      for (;;) {
        while (lo <= hi && front(r[lo].first)) ++lo;
        while (lo < hi && !front(r[hi].first)) --hi;
        if (lo >= hi) break;
        std::swap(r[lo++], r[hi--]);
      }
      ASSERT_EQ(w.rbeg[i], pos0);
      EXPECT_EQ(w.rnnb[i], lo) << "row " << i;
      for (int t = 0; t < static_cast<int>(r.size()); ++t) {
        const int pos = pos0 + t;
        ASSERT_EQ(dual_row_col(w, pos), r[t].first) << "row " << i << ", position " << pos;
        ASSERT_EQ(w.rent[pos], r[t].second) << "position " << pos;
        ASSERT_EQ(w.rpos[r[t].second], pos) << "position " << pos;
        ASSERT_EQ(dual_row_val(w, pos), p->colval[r[t].second]) << "position " << pos;
      }
      pos0 += static_cast<int>(r.size());
    }
    EXPECT_EQ(check_row(w), 0);
  };
  // Statuses for one run: m basic variables, `nfixed` fixed nonbasic ones,
  // the rest at a bound.
  auto set_statuses = [&](unsigned seed, int nfixed) {
    std::vector<int> perm(N);
    for (int j = 0; j < N; ++j) perm[j] = j;
    std::shuffle(perm.begin(), perm.end(), std::mt19937(seed));
    for (int t = 0; t < N; ++t) {
      const int j = perm[t];
      p->cbas[j] = t < m ? t : t < m + nfixed ? -4 : t % 2 ? -1 : -2;
      if (t < m) p->head[t] = j;
    }
  };
  // A pivot: the first front variable of row 0 enters at the position of
  // a basic variable that leaves at its lower bound.
  auto pivot = [&](dual_work &w) {
    ASSERT_GT(w.rnnb[0], 0);
    const int enter = dual_row_col(w, w.rbeg[0]);
    int leave = -1;
    for (int j = 0; j < N && leave < 0; ++j)
      if (p->cbas[j] >= 0) leave = j;
    p->cbasin = p->cbas[enter];
    p->cbas[enter] = p->cbas[leave];
    p->head[p->cbas[enter]] = enter;
    p->cbas[leave] = -1;
    ASSERT_EQ(row_update(w, enter, leave), 0);
  };

  // Each run's statuses (by seed), whether its storage comes with a list of
  // moves, whether its partition is kept anew, and whether it moves more
  // positions than its list holds. Runs 3 and 4 start from the kept
  // partition, undoing the trades the run before listed; run 5 gets no
  // list (run 4 moved more than it holds) and makes the partition again
  // from the copy as built, kept anew; so is each partition of other sides
  // (runs 6, 7 and 9 to 14), and run 8 starts from the one of run 7. Runs 13
  // and 14 take the statuses of run 12 with the slack of one row (run 13),
  // then of another (run 14), moved between fixed and free to move: the
  // sides change in those rows alone, whose pairs are found again while
  // the other rows keep theirs.
  struct run_plan {
    unsigned seed;
    bool listed, kept_anew, overflow;
    int toggle_row = -1;
  };
  const run_plan plan[] = {
      {20, false, false, false}, {21, false, false, false},  {22, true, true, false},
      {22, true, false, false},  {22, true, false, true},    {22, false, true, false},
      {23, true, true, false},   {24, true, true, false},    {24, true, false, false},
      {25, true, true, true},    {26, false, true, false},   {27, true, true, false},
      {28, true, true, false},   {28, true, true, false, 1}, {28, true, true, false, 3},
  };
  dual_work spare;  // the storage a record lends its runs
  for (int run = 0; run < static_cast<int>(std::size(plan)); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const run_plan &r = plan[run];
    set_statuses(r.seed, r.seed % 2 ? 9 : 3);
    if (r.toggle_row >= 0) {
      // The first row from toggle_row on whose slack is nonbasic.
      int j = -1;
      for (int t = 0; t < m && j < 0; ++t)
        if (const int s = n + (r.toggle_row + t) % m; p->cbas[s] < 0) j = s;
      ASSERT_GE(j, 0);
      p->cbas[j] = p->cbas[j] == -4 ? -1 : -4;
    }
    // What the storage loan of a run does: a new run takes the storage over
    // (the arrays and lists, not the form's other fields) and trusts its
    // list; it gives it back at its end.
    dual_work w;
    w.p = p;
    w.m = m;
    w.n = n;
    w.N = N;
    dual_swap_storage(w, spare);
    struct give_back {
      dual_work &a, &b;
      ~give_back() { dual_swap_storage(a, b); }
    } loan{w, spare};
    w.moves_trusted = w.moves_listed;
    // The plan's lists of moves are sized for the long rows' copy.
    if (!short_rows) {
      ASSERT_EQ(w.moves_listed, r.listed);
    }
    const unsigned gen = p->dualkeep->split_gen;
    ASSERT_EQ(dual_build_rows(w, packed), 0);
    ASSERT_EQ(w.rcolbits > 0, packed);
    // From the third build on the partition comes from the sides kept with
    // the copy, not from a scan of it.
    EXPECT_EQ(p->dualkeep->sides_valid, run > 1);
    if (!short_rows) {
      EXPECT_EQ(p->dualkeep->split_gen != gen, r.kept_anew);
    }
    expect_scan(w);
    ASSERT_FALSE(HasFatalFailure());
    // The run moves the copy: pivots, then statuses changed beside them and
    // the partition pass of a refactorisation.
    pivot(w);
    pivot(w);
    ASSERT_FALSE(HasFatalFailure());
    // A basic variable becomes fixed, fixed ones of odd index come free.
    p->cbas[p->head[2]] = -4;
    for (int j = 0; j < N; ++j)
      if (p->cbas[j] == -4 && j % 2) p->cbas[j] = -2;
    reset_nnb(w);
    EXPECT_EQ(check_row(w), 0);
    if (r.overflow) {
      // More moves than the list holds: the next run takes the copy whole.
      for (int round = 0; round < 2 * nz && w.moves_listed; ++round) {
        for (int j = 0; j < N; ++j) p->cbas[j] = (j + round) % 3 ? -1 : 0;
        reset_nnb(w);
      }
      ASSERT_FALSE(w.moves_listed);
    }
  }
  primal_freeglp(p);
}

INSTANTIATE_TEST_SUITE_P(Forms, DualBuiltSplit, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<bool, bool>> &info) {
                           return std::string(std::get<0>(info.param) ? "packed" : "general") +
                                  (std::get<1>(info.param) ? "_short_rows" : "_long_rows");
                         });

// Matrix edits through the model's interface between two dual solves: the
// second answer is the one a cold solve of the edited model gives.
enum class Edit { AddRow, DeleteRow, ChangeCoefficient };

struct EditCase {
  const char *name;
  Edit edit;
};

void PrintTo(const EditCase &c, std::ostream *os) { *os << c.name; }

class DualKeptEdit : public DualKept, public testing::WithParamInterface<EditCase> {};

// The edit, chosen from the model's first optimum so that it moves it: a
// row that halves the largest basic column's value, the deletion of the
// first row with a nonzero dual, or the doubling of that column's entry in
// a row whose dual is nonzero.
struct EditPlan {
  Edit edit;
  int col = -1, row = -1;
  double value = 0;
};

EditPlan plan_edit(const ZQmodel *md, Edit edit) {
  EditPlan e{edit};
  const ZQsol *s = md->sol;
  e.col = largest_basic(md);
  if (edit == Edit::AddRow) {
    e.value = s->x[e.col] / 2;
    return e;
  }
  for (int i = 0; i < md->ncons && e.row < 0; ++i) {
    if (std::fabs(s->y[i]) < 1e-6) continue;
    if (edit == Edit::DeleteRow) {
      e.row = i;
      break;
    }
    for (int k = md->acol_beg[e.col]; k < md->acol_beg[e.col] + md->acol_len[e.col]; ++k)
      if (md->arow[k] == i) {
        e.row = i;
        e.value = 2 * md->acoef[k];
      }
  }
  return e;
}

int apply_edit(ZQmodel *md, const EditPlan &e) {
  switch (e.edit) {
    case Edit::AddRow: {
      const char type = 'L';
      const int beg[2] = {0, 1};
      const double coef = 1.0;
      return ZQaddConstraints(md, 1, &type, nullptr, beg, &coef, &e.col, &e.value);
    }
    case Edit::DeleteRow:
      return ZQdeleteConstraints(md, 1, &e.row);
    case Edit::ChangeCoefficient:
      return ZQmodifyAj(md, e.col, 1, &e.row, &e.value);
  }
  return -1;
}

std::string edit_case_name(const testing::TestParamInfo<EditCase> &info) {
  static const char *kinds[] = {"AddRow", "DeleteRow", "ChangeCoefficient"};
  return std::string(info.param.name) + "_" + kinds[static_cast<int>(info.param.edit)];
}

TEST_P(DualKeptEdit, SecondSolveAfterAMatrixEditMatchesAColdSolve) {
  const EditCase &c = GetParam();
  TARVO_READ_NETLIB(model_, c.name, 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  ASSERT_EQ(status(model_), ZQ_STATUS_BASIC_OPTIMAL);
  const double first = pobj(model_);
  const EditPlan e = plan_edit(model_, c.edit);
  ASSERT_GE(e.col, 0);
  if (c.edit != Edit::AddRow) {
    ASSERT_GE(e.row, 0);
  }
  ASSERT_EQ(apply_edit(model_, e), 0);
  int st = 0;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_DSIMPLEX, &st), 0);

  ZQmodel *cold = second();
  TARVO_READ_NETLIB(cold, c.name, 1);
  ASSERT_EQ(apply_edit(cold, e), 0);
  ASSERT_EQ(ZQoptimize(cold, ZQ_METHOD_DSIMPLEX, &st), 0);
  ASSERT_EQ(status(model_), status(cold));
  if (status(cold) != ZQ_STATUS_OPTIMAL && status(cold) != ZQ_STATUS_BASIC_OPTIMAL) return;
  const double warm = pobj(model_), ref = pobj(cold);
  EXPECT_NEAR(warm, ref, 1e-7 * (1 + std::fabs(ref)));
  // The edit moved the optimum: an answer of the old matrix would not pass.
  EXPECT_GT(std::fabs(ref - first), 1e-6 * (1 + std::fabs(first)));
}

INSTANTIATE_TEST_SUITE_P(
    Netlib, DualKeptEdit,
    testing::Values(EditCase{"afiro", Edit::AddRow}, EditCase{"afiro", Edit::DeleteRow},
                    EditCase{"afiro", Edit::ChangeCoefficient}, EditCase{"sc105", Edit::AddRow},
                    EditCase{"sc105", Edit::DeleteRow},
                    EditCase{"sc105", Edit::ChangeCoefficient},
                    EditCase{"israel", Edit::ChangeCoefficient}),
    edit_case_name);


// A cut row switched between senses in place, as the cut pool does: the
// slack column's sign and bounds in the work record, and the methods'
// record released. The record renewed from the released one must be the
// record a build gives (its slack signs, the rows' kinds, the dual's kept
// row copy): the re-solve pivots as one on a record built anew, and its
// installed row slacks and infeasibility figures are the same bits.
void switch_sense(glp *g, int row, char sense) {
  const int k = g->n + row;
  const bool nonbasic = g->cbas[k] < 0;
  double coef = 1.0;
  if (sense == 'G') coef = -1.0;
  if (sense == 'N') {
    g->clb[k] = -g->inf, g->cub[k] = g->inf;
    if (nonbasic) g->cbas[k] = -3;
  } else if (sense == 'E') {
    g->clb[k] = 0, g->cub[k] = 0;
    if (nonbasic) g->cbas[k] = -4;
  } else {
    g->clb[k] = 0, g->cub[k] = g->inf;
    if (nonbasic) g->cbas[k] = -1;
  }
  if (g->cflag) {
    if (sense == 'N')
      g->cflag[k] |= CFLAG_FREE;
    else
      g->cflag[k] &= ~CFLAG_FREE;
  }
  g->col[k].val[0] = coef;
  if (g->row) {
    lu_spcol &r = g->row[row];
    for (int t = 0; t < r.len; ++t)
      if (r.ind[t] == k) r.val[t] = coef;
  }
}

struct SenseCase {
  const char *name;
  int to_g;  // 'L' rows with a nonbasic slack switched to 'G'
  int to_n;  // and further ones switched to 'N'
};

void PrintTo(const SenseCase &c, std::ostream *os) { *os << c.name << "_" << c.to_g << "_" << c.to_n; }

class DualKeptSense : public DualKept, public testing::WithParamInterface<SenseCase> {};

TEST_P(DualKeptSense, RecordRenewedAfterASenseSwitchIsTheBuiltOne) {
  const SenseCase &c = GetParam();
  TARVO_READ_NETLIB(model_, c.name, 1);
  ZQmodel *ref = second();
  TARVO_READ_NETLIB(ref, c.name, 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  ASSERT_EQ(ZQsplexOptimize(ref, 2), 0);
  glp *g = model_->glp_, *gr = ref->glp_;
  ASSERT_TRUE(g && gr && g->solver && g->solver->dualkeep);
  // Rows of sense 'L' (slack +1 with bounds [0, inf)) whose slack is
  // nonbasic: the first to_g go to 'G', the next to_n to 'N'; the second
  // round puts them back.
  std::vector<int> rows;
  for (int i = 0; i < g->m && static_cast<int>(rows.size()) < c.to_g + c.to_n; ++i) {
    const int k = g->n + i;
    if (g->col[k].len == 1 && g->col[k].val[0] > 0 && g->clb[k] == 0 && g->cub[k] >= g->inf &&
        g->cbas[k] < 0)
      rows.push_back(i);
  }
  ASSERT_EQ(static_cast<int>(rows.size()), c.to_g + c.to_n);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (size_t t = 0; t < rows.size(); ++t) {
      const char sense = round == 1 ? 'L' : static_cast<int>(t) < c.to_g ? 'G' : 'N';
      switch_sense(g, rows[t], sense);
      switch_sense(gr, rows[t], sense);
    }
    const dual_keep *kept = g->solver->dualkeep;
    glp_bridge_release(g);
    glp_bridge_drop(gr);
    ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
    ASSERT_EQ(ZQsplexReoptimize(ref, 2), 0);
    const pglp *p = g->solver, *pr = gr->solver;
    ASSERT_TRUE(p && pr);
    // The released record was renewed, not built again.
    EXPECT_EQ(p->dualkeep, kept);
    EXPECT_EQ(p->rtype, pr->rtype);
    EXPECT_EQ(p->colval, pr->colval);
    EXPECT_EQ(p->rowval, pr->rowval);
    expect_same_run(model_, ref);
    const int mr = model_->ncons;
    EXPECT_EQ(std::memcmp(model_->sol->slack, ref->sol->slack, sizeof(double) * mr), 0);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(p->sumpinf_last),
              std::bit_cast<std::uint64_t>(pr->sumpinf_last));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(p->pinfrel), std::bit_cast<std::uint64_t>(pr->pinfrel));
  }
}

INSTANTIATE_TEST_SUITE_P(Netlib, DualKeptSense,
                         testing::Values(SenseCase{"afiro", 2, 1}, SenseCase{"sc105", 3, 0},
                                         SenseCase{"sc105", 0, 2}, SenseCase{"israel", 4, 2}),
                         [](const testing::TestParamInfo<SenseCase> &info) {
                           return std::string(info.param.name) + "_" +
                                  std::to_string(info.param.to_g) + "g_" +
                                  std::to_string(info.param.to_n) + "n";
                         });


// A cut row's slack changing the kind of its bounds in place, its sign kept
// ('L' to 'N' or 'E' and back), as the cut pool does, with the methods'
// record kept attached, or renewed for a bound or a cost edit made with
// it. The record must carry the rows' kinds a build gives: the install
// reads the kinds for the row slacks and violations (a free row is never
// violated, a fixed one is both ways). Against a record built anew for the
// run.
enum class Keep { kAttached, kBoundEdit, kCostEdit };

struct KindCase {
  const char *name;
  Keep keep;
  int to_n;  // 'L' rows with a nonbasic slack whose slack is freed
  int to_e;  // and further ones whose slack is fixed at zero
};

void PrintTo(const KindCase &c, std::ostream *os) {
  *os << c.name << "_" << static_cast<int>(c.keep) << "_" << c.to_n << "_" << c.to_e;
}

std::string kind_case_name(const testing::TestParamInfo<KindCase> &info) {
  static const char *const keep[] = {"attached", "boundedit", "costedit"};
  return std::string(info.param.name) + "_" + keep[static_cast<int>(info.param.keep)] + "_" +
         std::to_string(info.param.to_n) + "n_" + std::to_string(info.param.to_e) + "e";
}

class DualKeptKinds : public DualKept, public testing::WithParamInterface<KindCase> {};

TEST_P(DualKeptKinds, RecordKeptAfterASlackChangedKindIsTheBuiltOne) {
  const KindCase &c = GetParam();
  TARVO_READ_NETLIB(model_, c.name, 1);
  ZQmodel *ref = second();
  TARVO_READ_NETLIB(ref, c.name, 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  ASSERT_EQ(ZQsplexOptimize(ref, 2), 0);
  glp *g = model_->glp_, *gr = ref->glp_;
  ASSERT_TRUE(g && gr && g->solver);
  std::vector<int> rows;
  for (int i = 0; i < g->m && static_cast<int>(rows.size()) < c.to_n + c.to_e; ++i) {
    const int k = g->n + i;
    if (g->col[k].len == 1 && g->col[k].val[0] > 0 && g->clb[k] == 0 && g->cub[k] >= g->inf &&
        g->cbas[k] < 0)
      rows.push_back(i);
  }
  ASSERT_EQ(static_cast<int>(rows.size()), c.to_n + c.to_e);
  // The column of the largest cost, for the cost edit.
  int jmax = 0;
  for (int j = 1; j < model_->nvars; ++j)
    if (std::fabs(model_->cost[j]) > std::fabs(model_->cost[jmax])) jmax = j;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (size_t t = 0; t < rows.size(); ++t) {
      const char sense = round == 1 ? 'L' : static_cast<int>(t) < c.to_n ? 'N' : 'E';
      switch_sense(g, rows[t], sense);
      switch_sense(gr, rows[t], sense);
    }
    const pglp *before = g->solver;
    if (c.keep == Keep::kBoundEdit) {
      // A column's bound written into the work record again as it is: the
      // record is renewed.
      const int j = 0;
      const double v = g->clb[j];
      ASSERT_EQ(spx_record_set_bounds(g, 1, &j, &v, true), 0);
      ASSERT_EQ(spx_record_set_bounds(gr, 1, &j, &v, true), 0);
    } else if (c.keep == Keep::kCostEdit) {
      // The largest cost grows fourfold, then shrinks back to a tenth.
      const double v = model_->cost[jmax] * (round == 0 ? 4.0 : 0.1);
      ASSERT_EQ(model_set_objective_in_place(model_, 1, &jmax, &v, model_->objconst), 0);
      ASSERT_EQ(model_set_objective_in_place(ref, 1, &jmax, &v, ref->objconst), 0);
    }
    ASSERT_EQ(g->solver_renew != 0, c.keep != Keep::kAttached);
    glp_bridge_drop(gr);
    ASSERT_EQ(ZQsplexReoptimize(model_, 2), 0);
    ASSERT_EQ(ZQsplexReoptimize(ref, 2), 0);
    const pglp *p = g->solver, *pr = gr->solver;
    ASSERT_TRUE(p && pr);
    if (c.keep == Keep::kAttached) {
      EXPECT_EQ(p, before) << "the record stays attached";
    }
    EXPECT_EQ(p->rtype, pr->rtype);
    expect_same_run(model_, ref);
    const int mr = model_->ncons;
    EXPECT_EQ(std::memcmp(model_->sol->slack, ref->sol->slack, sizeof(double) * mr), 0);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(p->sumpinf_last),
              std::bit_cast<std::uint64_t>(pr->sumpinf_last))
        << p->sumpinf_last << " against " << pr->sumpinf_last;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(p->pinfrel), std::bit_cast<std::uint64_t>(pr->pinfrel))
        << p->pinfrel << " against " << pr->pinfrel;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Netlib, DualKeptKinds,
    testing::Values(KindCase{"afiro", Keep::kAttached, 2, 1},
                    KindCase{"sc105", Keep::kAttached, 3, 0},
                    KindCase{"sc105", Keep::kBoundEdit, 2, 2},
                    KindCase{"israel", Keep::kBoundEdit, 3, 1},
                    KindCase{"afiro", Keep::kCostEdit, 1, 1},
                    KindCase{"israel", Keep::kCostEdit, 0, 0}),
    kind_case_name);

// A record built from the work record holds the work record's columns
// (`cols_as_record`, which lets the two share factors) exactly when no
// column came out of the build changed: a column with only an upper bound
// is built mirrored, its entries negated. Columns lie back to back in the
// work record's storage; the mirrored one sits first, inside or last.
class DualBuiltColumns : public DualKept, public testing::WithParamInterface<int> {};

TEST_P(DualBuiltColumns, MirroredColumnAnywhereIsNotTheRecordsColumns) {
  TARVO_READ_NETLIB(model_, "afiro", 1);
  ASSERT_EQ(ZQsplexOptimize(model_, 2), 0);
  glp *g = model_->glp_;
  ASSERT_TRUE(g && g->n > 2);
  glp_bridge_drop(g);
  int err = 0;
  const pglp *p = glp_bridge_attach(g, &err);
  ASSERT_NE(p, nullptr) << err;
  EXPECT_TRUE(p->cols_as_record);
  const int where = GetParam();
  const int j = where == 0 ? 0 : where == 1 ? g->n / 2 : g->n - 1;
  ASSERT_GT(g->col[j].len, 0);
  const double lo = g->clb[j], up = g->cub[j];
  g->clb[j] = -g->inf;
  g->cub[j] = 100;
  glp_bridge_drop(g);
  p = glp_bridge_attach(g, &err);
  ASSERT_NE(p, nullptr) << err;
  EXPECT_FALSE(p->cols_as_record);
  g->clb[j] = lo;
  g->cub[j] = up;
  glp_bridge_drop(g);
  p = glp_bridge_attach(g, &err);
  ASSERT_NE(p, nullptr) << err;
  EXPECT_TRUE(p->cols_as_record);
}

INSTANTIATE_TEST_SUITE_P(
    Afiro, DualBuiltColumns, testing::Values(0, 1, 2), [](const testing::TestParamInfo<int> &info) {
      return std::string(info.param == 0 ? "first" : info.param == 1 ? "inside" : "last");
    });

// A work record freed during a MIP solve leaves its methods' record on the
// thread for the next work record; that one's first attach renews it only
// when a build would make the same record (the same columns, entry for
// entry). Against the same sequence with the kept record thrown away: the
// re-solve after each edit takes the same pivots to the same results, and
// its record holds the arrays of the build.
enum class Between { kNothing, kBound, kMirror, kCoefficient, kRow };

struct SpareCase {
  const char *name;
  Between edit;
  bool renewed;  // the kept record is taken
};

void PrintTo(const SpareCase &c, std::ostream *os) {
  *os << c.name << "_" << static_cast<int>(c.edit);
}

std::string spare_case_name(const testing::TestParamInfo<SpareCase> &info) {
  static const char *const kinds[] = {"nothing", "bound", "mirror", "coefficient", "row"};
  return std::string(info.param.name) + "_" + kinds[static_cast<int>(info.param.edit)];
}

class DualSpare : public DualKept, public testing::WithParamInterface<SpareCase> {
 protected:
  void TearDown() override {
    glp_bridge_spare_forget();
    DualKept::TearDown();
  }
};

// The edit between the two work records: a finite upper bound moved, a
// column left with only its upper bound (built mirrored), the entry of the
// largest basic column in its first row doubled, or a row added over it.
void edit_between(ZQmodel *md, Between edit, int col) {
  switch (edit) {
    case Between::kNothing:
      return;
    case Between::kBound: {
      const double ub = md->ub[col] < 1e30 ? 2 * md->ub[col] + 1 : 1e3;
      ASSERT_EQ(ZQmodifyUpperBounds(md, 1, &col, &ub), 0);
      return;
    }
    case Between::kMirror: {
      const double lb = -1e30, ub = md->ub[col] < 1e30 ? md->ub[col] : 1e3;
      ASSERT_EQ(ZQmodifyUpperBounds(md, 1, &col, &ub), 0);
      ASSERT_EQ(ZQmodifyLowerBounds(md, 1, &col, &lb), 0);
      return;
    }
    case Between::kCoefficient: {
      const int k = md->acol_beg[col];
      const int row = md->arow[k];
      const double v = 2 * md->acoef[k];
      ASSERT_EQ(ZQmodifyAj(md, col, 1, &row, &v), 0);
      return;
    }
    case Between::kRow: {
      const char type = 'L';
      const int beg[2] = {0, 1};
      const double coef = 1.0, rhs = md->sol->x[col] / 2;
      ASSERT_EQ(ZQaddConstraints(md, 1, &type, nullptr, beg, &coef, &col, &rhs), 0);
      return;
    }
  }
}

TEST_P(DualSpare, NextRecordTakesTheKeptOneOnlyWhenABuildWouldMakeIt) {
  const SpareCase &c = GetParam();
  ZQmodel *ref = second();
  TARVO_READ_NETLIB(model_, c.name, 1);
  TARVO_READ_NETLIB(ref, c.name, 1);
  glp_bridge_spare_forget();
  // Both in a MIP solve's setting (which the scaling reads too), solved,
  // their work records freed; the reference's kept record is thrown away.
  int col = -1;
  long takes = 0;
  for (ZQmodel *md : {model_, ref}) {
    md->SplexPam_->inMIP = 1;
    ASSERT_EQ(ZQsplexOptimize(md, 2), 0);
    ASSERT_EQ(status(md), ZQ_STATUS_BASIC_OPTIMAL);
    if (col < 0) col = largest_basic(md);
    ASSERT_GE(col, 0);
    ZQfreeSolverMemory(md);
    const pglp *spare = glp_bridge_spare();
    ASSERT_NE(spare, nullptr) << "a MIP solve's record is kept";
    if (md == model_) {
      const long before = glp_bridge_spare_takes();
      edit_between(md, c.edit, col);
      ASSERT_EQ(ZQsplexOptimize(md, 2), 0);
      takes = glp_bridge_spare_takes() - before;
      EXPECT_EQ(glp_bridge_spare(), nullptr) << "taken or freed by the next build";
    } else {
      glp_bridge_spare_forget();
      edit_between(md, c.edit, col);
      ASSERT_EQ(ZQsplexOptimize(md, 2), 0);
    }
  }
  const pglp *p = model_->glp_->solver, *pr = ref->glp_->solver;
  ASSERT_TRUE(p && pr);
  EXPECT_EQ(takes, c.renewed ? 1 : 0);
  expect_same_run(model_, ref);
  const int n = model_->nvars, m = model_->ncons;
  EXPECT_EQ(std::memcmp(model_->sol->x, ref->sol->x, sizeof(double) * n), 0);
  EXPECT_EQ(std::memcmp(model_->sol->slack, ref->sol->slack, sizeof(double) * m), 0);
  EXPECT_EQ(p->colval, pr->colval);
  EXPECT_EQ(p->rowval, pr->rowval);
  EXPECT_EQ(p->rtype, pr->rtype);
  EXPECT_EQ(p->mirror, pr->mirror);
  EXPECT_EQ(p->cost, pr->cost);
  model_->SplexPam_->inMIP = ref->SplexPam_->inMIP = 0;
}

INSTANTIATE_TEST_SUITE_P(Netlib, DualSpare,
                         testing::Values(SpareCase{"afiro", Between::kNothing, true},
                                         SpareCase{"sc105", Between::kNothing, true},
                                         SpareCase{"afiro", Between::kBound, true},
                                         SpareCase{"israel", Between::kBound, true},
                                         SpareCase{"afiro", Between::kMirror, false},
                                         SpareCase{"afiro", Between::kCoefficient, false},
                                         SpareCase{"sc105", Between::kCoefficient, false},
                                         SpareCase{"sc105", Between::kRow, false}),
                         spare_case_name);

}  // namespace
}  // namespace spx_test
