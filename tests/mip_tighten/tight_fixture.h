// Fixture of the tightening suite: a search record built by hand around a
// small model (working copies, integer view, row activity bounds over the
// integer box, classified rows, tree state, node pool), without the driver,
// so that one tightening step can be run and checked in isolation.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cgraph.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace tarvo_test {

class TightTest : public EnvModelTest {
 protected:
  void TearDown() override {
    if (bnb_) {
      tight_release(bnb_.get());
      heap_unload(&bnb_->heap);
      node_destroy_NodePool(&bnb_->pool);
      tree_state_free(&bnb_->tree);
      lpdata_delete(&bnb_->lp);
      ipdata_delete(&bnb_->ip);
      if (bnb_->cgraph) {
        cgraph *g = static_cast<cgraph *>(bnb_->cgraph);
        cgraph_destroy(&g);
        bnb_->cgraph = nullptr;
      }
    }
    EnvModelTest::TearDown();
  }

  // The continuous relaxation of d through the LP solver: its point, its
  // reduced costs and its objective; false (with a failure if the solver
  // itself failed) when it has no optimum.
  bool solve_relaxation(const DenseMip &d, std::vector<double> *x, std::vector<double> *dj,
                        double *obj = nullptr) {
    int rc = 0, status = 0;
    ZQmodel *lp = ZQcreateModel(env_, &rc);
    if (!lp) {
      ADD_FAILURE() << "no model: " << rc;
      return false;
    }
    const bool ran =
        load_dense_mip(lp, d, false) == 0 && ZQoptimize(lp, ZQ_METHOD_DSIMPLEX, &status) == 0;
    EXPECT_TRUE(ran);
    x->assign(d.n, 0.0), dj->assign(d.n, 0.0);
    const bool solved = ran && (status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL) &&
                        ZQgetSolution(lp, ZQ_SOLUTION_PRIMAL, x->data()) == 0 &&
                        ZQgetSolution(lp, ZQ_SOLUTION_REDCOST, dj->data()) == 0;
    ZQdeleteModel(&lp);
    if (!solved) return false;
    if (obj) {
      *obj = 0;
      for (int j = 0; j < d.n; ++j) *obj += d.cost[j] * (*x)[j];
    }
    return true;
  }

  // Loads d (every column integer unless listed continuous) and builds the record.
  void build(const DenseMip &d, const std::vector<int> &continuous = {}) {
    ASSERT_EQ(load_dense_mip(model_, d, true), 0);
    for (int j : continuous) {
      const char c = 'C';
      ASSERT_EQ(ZQmodifyVariableType(model_, 1, &j, &c), 0);
    }
    d_ = d;
    bnb_ = std::make_unique<bnbdata>();
    bnbdata &b = *bnb_;
    b.model = model_;
    b.cur_node = b.at_node = b.root_node = -1;
    b.inttol = 1e-6, b.relinttol = 1e-6, b.relopttol = 1e-6;
    b.feas_tol = 1e-7, b.zero_tol = 1e-10;
    b.cutoff = 1e30, b.best_obj = 1e30, b.best_bound = -1e30, b.outer_bound = 1e30;
    b.prelevel_tree = 686;
    b.redcostfix_cutoff = 0.99, b.redcostfix_cutoff_tree = 0.9;
    b.start_time = lt_get_realtime();
    ASSERT_EQ(lpdata_allocate(model_, 1, 1, &b.lp, 0, 0, 1e-9, 0, 0, 1), 0);
    int nonint = 0;
    ASSERT_EQ(ipdata_allocate(model_, &b.lp, 1, 0, 0, &b.ip, 1e-9, 1e-6, 1, &nonint), 0);
    lb_.assign(model_->lb, model_->lb + d.n);
    ub_.assign(model_->ub, model_->ub + d.n);
    rhs_.assign(model_->rhs, model_->rhs + d.m);
    b.lb = lb_.data(), b.ub = ub_.data(), b.rhs = rhs_.data();
    dwork_.assign(8 * (d.n + d.m) + 16, 0.0);
    iwork_.assign(8 * (d.n + d.m) + 16, 0);
    b.dwork = dwork_.data(), b.iwork = iwork_.data();
    b.dwork_len = static_cast<int>(dwork_.size()), b.iwork_len = static_cast<int>(iwork_.size());
    ASSERT_TRUE(lpdata_setup_rowbounds2(&b.lp, model_, b.rhs, 0, b.lb, b.ub, b.ip.intmap, b.ip.ilb,
                                        b.ip.iub));
    classify();
    ASSERT_EQ(tree_state_init(&b, b.ip.nint, d.n, d.m), 0);
    ASSERT_EQ(node_create_NodePool(&b.pool, 8, 0, 0, b.ip.nbin, model_), 0);
    b.pool.int_index = b.ip.intmap;
    b.pool.owner = &b;
    ASSERT_EQ(heap_initialize(&b.heap, node_smallestBound, nullptr, 0), 0);
  }

  void classify() {
    bnbdata &b = *bnb_;
    lpdata_rowcla_args a{};
    int gub = 0, gmax = 0, infeasible = 0;
    a.model = model_, a.cls = b.lp.rowclass, a.gub_count = &gub, a.gub_max = &gmax;
    a.t = b.feas_tol, a.u = b.zero_tol, a.intmap = b.ip.intmap;
    a.ilb = b.ip.ilb, a.iub = b.ip.iub, a.infeasible = &infeasible;
    a.lb = b.lb, a.ub = b.ub, a.rhs = b.rhs, a.work = b.dwork;
    ASSERT_EQ(lpdata_rowcla(&b.lp, &a), 0);
    ASSERT_TRUE(lpdata_setup_rowbounds2(&b.lp, model_, b.rhs, 0, b.lb, b.ub, b.ip.intmap,
                                        b.ip.ilb, b.ip.iub));
  }

  // Column classes over the row classes, as the driver's root set-up makes
  // them (several tightening rules are keyed on them).
  void classify_columns() {
    bnbdata &b = *bnb_;
    ASSERT_NE(b.lp.colclass, nullptr);
    std::vector<int> out(2 * static_cast<size_t>(d_.n) + 2, 0);
    lpdata_colcla(model_, &b.lp, b.lp.colclass, b.lp.rowclass, b.ip.intmap, nullptr, b.lb, b.ub,
                  nullptr, b.rhs, out.data(), 0, 0);
  }

  // A fresh root and one child below it (the child becomes the current node).
  int make_root() {
    int k = -1;
    EXPECT_EQ(node_get_freeNode(&bnb_->pool, &k), 0);
    node_initialize(&bnb_->pool, k, -1, 0);
    bnb_->pool.nodes[k].mod = modification{};
    bnb_->root_node = k;
    return k;
  }
  int make_child(int parent) {
    int k = -1;
    EXPECT_EQ(node_get_freeNode(&bnb_->pool, &k), 0);
    node_initialize(&bnb_->pool, k, parent, bnb_->pool.nodes[parent].depth + 1);
    bnb_->pool.nodes[k].mod = modification{};
    bnb_->pool.nodes[parent].flags |= NODE_CHILD1;
    bnb_->pool.nodes[parent].child1 = k;
    bnb_->cur_node = bnb_->at_node = k;
    return k;
  }
  // A second child of parent (the current node stays as it is).
  int make_second_child(int parent) {
    int k = -1;
    EXPECT_EQ(node_get_freeNode(&bnb_->pool, &k), 0);
    node_initialize(&bnb_->pool, k, parent, bnb_->pool.nodes[parent].depth + 1);
    bnb_->pool.nodes[k].mod = modification{};
    bnb_->pool.nodes[parent].flags |= NODE_CHILD2;
    bnb_->pool.nodes[parent].child2 = k;
    return k;
  }

  Node &node(int k) { return bnb_->pool.nodes[k]; }
  int ilb(int j) { return bnb_->ip.ilb[bnb_->ip.intmap[j]]; }
  int iub(int j) { return bnb_->ip.iub[bnb_->ip.intmap[j]]; }
  // The activity bounds of row i agree with a fresh computation.
  void expect_activity_current(int i) {
    bnbdata &b = *bnb_;
    lpdata_activity a{};
    double c = 0;
    lpdata_setup_rowbounds_irow2(&b.lp, b.rhs, b.lb, b.ub, b.ip.intmap, b.ip.ilb, b.ip.iub, i,
                                 nullptr, -1, &a, &c);
    EXPECT_EQ(a.nmin, b.lp.row_nmin[i]) << "row " << i;
    EXPECT_EQ(a.nmax, b.lp.row_nmax[i]) << "row " << i;
    EXPECT_NEAR(a.minres, b.lp.row_minres[i], 1e-9) << "row " << i;
    EXPECT_NEAR(a.maxres, b.lp.row_maxres[i], 1e-9) << "row " << i;
  }

  DenseMip d_;
  std::unique_ptr<bnbdata> bnb_;
  std::vector<double> lb_, ub_, rhs_, dwork_;
  std::vector<int> iwork_;
};

}  // namespace tarvo_test
