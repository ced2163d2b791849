// Cut exchange between the slaves of the parallel search.
//
// Between rounds the cuts each slave added to its own pool are collected
// into the master model's pool, and every master cut new since the last
// exchange is offered to every other slave, which files it only when its
// current relaxation point violates it. Cuts that hold only inside one
// slave's subtree stay where they are: branching rows kept for a child node
// (flag 0x8) and objective cuts (flag 0x4 and the objective class, filed at
// one slave's own bound or incumbent). The origin table remembers which
// slave supplied each master cut, so that a cut never goes back to it. The
// master's cut statistics count the collected cuts by family.
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cuts.h"
#include "mip/para/para.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "model/results.h"
#include "tarvo.h"

namespace {

constexpr unsigned char kLocalFlags = CP_FLAG_BRANCH | CP_FLAG_OBJECTIVE;
constexpr int kObjectiveClass = 10;
constexpr double kCoefTol = 1e-10;  // terms at or below it are dropped on the way to the master

// Family tag of a pooled cut's class, as the funnel files it again.
const char *class_tag(int cls) {
  switch (cls) {
    case 1: return "GUB";
    case 2: return "FLOWC";
    case 3: return "LIFT";
    case 4: return "PLANLOC";
    case 5: return "DISAGG";
    case 7: return "GMRY";
    case 8: return "COFR";
    case 9: return "GCDC";
    case 10: return "OBJ";
    case 12: return "MIGC";
    case 13: return "COV";
    case 14: return "ONEBIN";
    case 15: return "BINROW";
    case 16: return "BRANCH";
    case 17: return "SB";
    case 18: return "HEU";
    case 19: return "CARD";
    case 20: return "WH";
    case 21: return "GLB";
    case 22: return "FLOP";
    case 23: return "IBOU";
    case 24: return "SOFTKNAP";
    default: return "";
  }
}

struct pooled_cut {
  char status = 0, flags = 0, cls = 0, sense = 'L';
  int nnz = 0;
  double rhs = 0;
  std::vector<int> cols;
  std::vector<double> vals;
};

void read_cut(ZQmodel *m, int k, pooled_cut &c) {
  c.nnz = 0;
  ZQgetCut(m, k, &c.status, &c.flags, &c.cls, &c.sense, &c.nnz, c.cols.data(), c.vals.data(),
           &c.rhs);
}

// The cut holds only in the subtree of the slave that made it.
bool local_cut(const pooled_cut &c) {
  return (static_cast<unsigned char>(c.flags) & kLocalFlags) || c.cls == kObjectiveClass;
}

bool violated(const pooled_cut &c, const double *x, double tol) {
  double ax = 0;
  for (int t = 0; t < c.nnz; ++t) ax += c.vals[static_cast<size_t>(t)] * x[c.cols[static_cast<size_t>(t)]];
  if (c.sense == 'E') return std::fabs(ax - c.rhs) > tol;
  if (c.sense == 'G') return c.rhs - ax > tol;
  return ax - c.rhs > tol;
}

// The master's cut counter a collected cut of this class advances, or -1.
int counter_of(int cls) {
  switch (cls) {
    case 1: return RS_CUT_GUB_COVER;
    case 3: return RS_CUT_LIFT;
    case 2: case 22: return RS_CUT_FLOW_COVER;
    case 7: case 12: return RS_CUT_GOMORY;
    case 9: return RS_CUT_GCD;
    case 5: case 23: return RS_CUT_DISAGG;
    case 8: return RS_CUT_COEF_REDC;
    case 13: return RS_CUT_KNAPSUR_COVER;
    default: return -1;
  }
}

int pool_size(ZQmodel *m) {
  int n = 0;
  ZQgetCutsInfo(m, &n, nullptr);
  return n;
}

}  // namespace

bool para_origin_fit(para_cut_origin &origin, int m) {
  if (m <= static_cast<int>(origin.slot_of.size())) return true;
  try {
    origin.slot_of.resize(static_cast<size_t>(2 * m), -1);
  } catch (...) {
    return false;
  }
  return true;
}

int bnb_para_sync_cut1(bnbdata *M, para_slot *slots, int n, std::vector<int> &marks,
                       para_cut_origin &origin) {
  ZQmodel *mm = M->model;
  pooled_cut c;
  c.cols.resize(static_cast<size_t>(mm->nvars) + 1), c.vals.resize(static_cast<size_t>(mm->nvars) + 1);
  int counts[RS_CUT_FAMILIES] = {};
  for (int i = 0; i < n; ++i) {
    bnbdata *b = slots[i].b;
    if (!b) continue;
    const int s = pool_size(b->model);
    for (int k = marks[static_cast<size_t>(i)]; k < s; ++k) {
      read_cut(b->model, k, c);
      if (c.nnz <= 0 || local_cut(c)) continue;
      if (const int f = counter_of(c.cls); f >= 0) ++counts[f];
      const int starts[2] = {0, c.nnz};
      if (int rc = ZQaddCuts(mm, 1, nullptr, &c.sense, starts, c.vals.data(), kCoefTol,
                             c.cols.data(), &c.rhs, 0, c.nnz))
        return rc;
      const int m = pool_size(mm);
      if (!para_origin_fit(origin, m)) return ZQERR_OUT_OF_MEMORY;
      origin.slot_of[static_cast<size_t>(m - 1)] = i;
    }
  }
  if (ZQmipsol *ms = mm->mipsol)
    for (int f = 0; f < RS_CUT_FAMILIES; ++f) ms->cut_counts[f] += counts[f];
  return 0;
}

int bnb_para_sync_cut2(bnbdata *M, para_slot *slots, int n, std::vector<int> &marks,
                       const para_cut_origin &origin) {
  ZQmodel *mm = M->model;
  const int m = pool_size(mm);
  const int from = marks[static_cast<size_t>(n)];
  pooled_cut c;
  c.cols.resize(static_cast<size_t>(mm->nvars) + 1), c.vals.resize(static_cast<size_t>(mm->nvars) + 1);
  const double tol = M->zero_tol;
  for (int i = 0; i < n; ++i) {
    bnbdata *b = slots[i].b;
    if (!b || !b->relax.x || b->relax.ncols < mm->nvars) continue;  // no relaxation point yet
    cut_ctx ctx;
    cut_ctx_init(&ctx, b, 1);
    for (int k = from; k < m; ++k) {
      if (k < static_cast<int>(origin.slot_of.size()) && origin.slot_of[static_cast<size_t>(k)] == i)
        continue;
      read_cut(mm, k, c);
      if (c.nnz <= 0 || !violated(c, b->relax.x, tol)) continue;
      const int sense = c.sense == 'E' ? 0 : (c.sense == 'G' ? -1 : 1);
      int filed = 0;
      bnb_add_cut(&ctx, 1, sense, c.nnz, c.cols.data(), c.vals.data(), tol, c.rhs, &filed, 0,
                  nullptr, (static_cast<unsigned char>(c.flags) & CP_FLAG_BASIS) ? 1 : 0,
                  class_tag(c.cls));
    }
    marks[static_cast<size_t>(i)] = pool_size(b->model);
  }
  marks[static_cast<size_t>(n)] = m;
  return 0;
}
