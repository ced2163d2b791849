// Fixture of the search-tree suites: a search record built by hand around a
// small model (working copies, integer view with row activity bounds, tree
// state, node pool and heap), without the driver, so that tree operations can
// be checked in isolation. The record's tree-wide bounds are the model's.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/pool/cgraph.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace tarvo_test {

class TreeTest : public EnvModelTest {
 protected:
  void TearDown() override {
    if (bnb_) {
      tight_release(bnb_.get());  // state of the tightening the trials ran
      heap_unload(&bnb_->heap);
      node_destroy_NodePool(&bnb_->pool);
      node_destroy_BasicPool(&bnb_->bpool);
      tree_state_free(&bnb_->tree);
      solution_unload(&bnb_->relax);
      lpdata_delete(&bnb_->lp);
      ipdata_delete(&bnb_->ip);
      std::free(bnb_->iwork);
      std::free(bnb_->dwork);  // grown by the branching step for a filed cut
      bnb_->dwork = nullptr;
      // Buffers the incumbent update makes on first use.
      std::free(bnb_->inc_x);
      std::free(bnb_->inc_image);
      std::free(bnb_->top_x);
      bnb_->iwork = nullptr;
      bnb_->inc_x = bnb_->inc_image = bnb_->top_x = nullptr;
      if (bnb_->cgraph) {
        cgraph *g = static_cast<cgraph *>(bnb_->cgraph);
        cgraph_destroy(&g);
        bnb_->cgraph = nullptr;
      }
    }
    EnvModelTest::TearDown();
  }

  // Loads d (integer columns unless `integer` is false; the listed columns
  // continuous) and builds the record.
  void build(const DenseMip &d, bool integer = true, const std::vector<int> &continuous = {}) {
    ASSERT_EQ(load_dense_mip(model_, d, integer), 0);
    for (int j : continuous) {
      const char c = 'C';
      ASSERT_EQ(ZQmodifyVariableType(model_, 1, &j, &c), 0);
    }
    bnb_ = std::make_unique<bnbdata>();
    bnbdata &b = *bnb_;
    b.model = model_;
    b.cur_node = b.at_node = b.root_node = -1;
    b.cut_round = -1;  // no row limit of stored bases, as at load
    b.relopttol = 1e-6;
    b.inttol = 1e-6;
    b.relinttol = 1e-6;
    b.cutoff = 1e30;
    b.best_obj = 1e30;
    b.best_bound = -1e30;
    b.outer_bound = 1e30;
    b.pcost_w_lo = 6.25 / 1.0;
    b.pcost_w_hi = 6.25;
    b.itrlim = b.itrlim_nlp = b.itrlim_ipm = b.itrlim_sim = -1;
    b.feas_tol = 1e-7;
    ASSERT_EQ(lpdata_allocate(model_, 1, 1, &b.lp, 0, 0, 1e-9, 0, 0, 1), 0);
    int nonint = 0;
    ASSERT_EQ(ipdata_allocate(model_, &b.lp, 1, 0, 0, &b.ip, 1e-9, 1e-6, 1, &nonint), 0);
    lb_.assign(model_->lb, model_->lb + d.n);
    ub_.assign(model_->ub, model_->ub + d.n);
    rhs_.assign(model_->rhs, model_->rhs + d.m);
    b.lb = lb_.data();
    b.ub = ub_.data();
    b.rhs = rhs_.data();
    work_.assign(2 * d.n + d.m + 1, 0.0);
    ASSERT_EQ(lpdata_setup_rowbounds(&b.lp, model_, work_.data(), 0, b.ip.intmap, b.ip.ilb,
                                     b.ip.iub), 1);
    ASSERT_EQ(tree_state_init(&b, b.ip.nint, d.n, d.m), 0);
    ASSERT_EQ(node_create_NodePool(&b.pool, 8, 0, 0, b.ip.nbin, model_), 0);
    b.pool.int_index = b.ip.intmap;
    b.pool.owner = &b;
    ASSERT_EQ(heap_initialize(&b.heap, node_smallestBound, nullptr, 0), 0);
    ASSERT_EQ(node_create_BasicPool(&b.bpool, 0, d.n, d.m, 0), 0);
  }

  // A fresh root of the tree (no change of its own).
  int make_root(double bound = 0.0) {
    int k = -1;
    EXPECT_EQ(node_get_freeNode(&bnb_->pool, &k), 0);
    node_initialize(&bnb_->pool, k, -1, 0);
    Node &n = bnb_->pool.nodes[k];
    n.bound = bound;
    n.mod = modification{};
    bnb_->root_node = k;
    return k;
  }

  Node &node(int k) { return bnb_->pool.nodes[k]; }

  std::unique_ptr<bnbdata> bnb_;
  std::vector<double> lb_, ub_, rhs_, work_;
};

}  // namespace tarvo_test
