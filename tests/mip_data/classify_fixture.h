// Fixture of the classification, link, structure-finder and tightening
// suites: a small mixed model given as typed columns ('B' binary, 'I'
// general integer, 'C' continuous) with bounds and dense rows, loaded into
// both working records with activity bounds set up, and one call each for
// the row and the column classification.
#pragma once

#include <string>
#include <vector>

#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip_data_fixture.h"

namespace tarvo_test {

// A column of a fixture model.
struct Col {
  char type;  // 'B', 'I' or 'C'
  double lb, ub;
  double cost = 0.0;
};

class ClassifyTest : public MipDataTest {
 protected:
  // Loads the model, allocates lpdata (with bound copies and activity
  // arrays) and ipdata, and sets up the activity bounds from the real bounds.
  // A second call starts over on a fresh model.
  void build(const std::vector<Col> &cols, const std::vector<DenseRow> &rows, int objsense = 1) {
    const int n = static_cast<int>(cols.size());
    if (built_) {
      lpdata_delete(&lp_);
      ipdata_delete(&ip_);
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ASSERT_NE(model_, nullptr) << rc;
    }
    built_ = true;
    DenseMip d = make_dense_mip(n, 0, 1, rows, {}, objsense);
    std::string types;
    for (int j = 0; j < n; ++j) {
      d.lb[j] = cols[j].lb, d.ub[j] = cols[j].ub, d.cost[j] = cols[j].cost;
      types += cols[j].type == 'C' ? 'C' : 'I';
    }
    load(d, false);
    ASSERT_EQ(ZQloadVarType(model_, types.c_str()), 0);
    ASSERT_EQ(lpdata_allocate(model_, 1, 1, &lp_, 0, 0, 1e-9, 0, 0, 0), 0);
    ASSERT_EQ(ipdata_allocate(model_, &lp_, 0, 0, 0, &ip_, 1e-9, 1e-6, 1, nullptr), 0);
    work_.assign(2 * n + lp_.m + 1, 0.0);
    ASSERT_EQ(lpdata_setup_rowbounds(&lp_, model_, work_.data(), 0, nullptr, nullptr, nullptr), 1);
    link_.assign(n, -7), prio_.assign(n, -7);
    colclass_.assign(n + 1, 0), colout_.assign(2 * n, 0);
  }

  // Runs the full row pass into lp_.rowclass; returns its code.
  int rowcla(bool precedence = false, bool with_rhs = true) {
    lpdata_rowcla_args a{};
    a.model = model_, a.cls = lp_.rowclass, a.sk_marks = lp_.rowsense;
    a.gub_count = &gub_count_, a.gub_max = &gub_max_, a.t = 1e-6, a.u = 1e-9;
    a.precedence = precedence, a.intmap = ip_.intmap, a.ilb = ip_.ilb, a.iub = ip_.iub;
    a.prio = prio_.data(), a.infeasible = &infeasible_, a.lb = lp_.lb, a.ub = lp_.ub;
    a.rhs = with_rhs ? lp_.rhs : nullptr, a.work = work_.data(), a.link = link_.data();
    return lpdata_rowcla(&lp_, &a);
  }
  int row_class(int i) const { return static_cast<unsigned char>(lp_.rowclass[i]); }

  // Row pass, then the column pass into colclass_/colout_.
  void classify_all(int gubflag = 0, int setflag = 0) {
    ASSERT_EQ(rowcla(), 0);
    ASSERT_EQ(infeasible_, 0);
    ASSERT_EQ(lpdata_colcla(model_, &lp_, colclass_.data(), lp_.rowclass, ip_.intmap, nullptr,
                            lp_.lb, lp_.ub, nullptr, lp_.rhs, colout_.data(), gubflag, setflag),
              0);
  }

  std::vector<double> work_;
  std::vector<int> link_, prio_, colout_;
  std::vector<int16_t> colclass_;
  bool built_ = false;
  int gub_count_ = -1, gub_max_ = -1, infeasible_ = -7;
};

}  // namespace tarvo_test
