// ZQsolveMipBnp: branch and price for block-structured linear and
// mixed-integer models. The entry finds or reads the blocks of the host's
// matrix, builds a working copy in minimisation form in which every column
// lies in one block (a column shared by several blocks becomes tied copies,
// empty rows are left out of the copy only), replaces infinite bounds by
// the finite stand-in the sub-models need after checking that this does
// not change the relaxation, and runs the chosen search order. The host's
// data, sense and parameters are never written; the result goes to its MIP
// solution block with the host's sign.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <set>
#include <vector>

#include "decomp/block_gp.h"
#include "decomp/bnp.h"
#include "model/model.h"
#include "optimize/decomposition.h"

namespace {

constexpr double kInfinity = 1e30;
constexpr double kInfNear = 1e-10;         // a bound this close to 1e30 is infinite
constexpr double kRelaxTol = 1e-6;         // relaxation change allowed by the stand-in bounds
constexpr double kEmptyRowTol = 1e-9;
constexpr double kStepMargin = 1e-6;
constexpr int kFindGraph = 1, kFindHypergraph = 2, kFindFile = 3, kFindByName = 4,
              kFindByRowArray = 5, kFindKeep = 6;
constexpr int kFileNameRoom = 256;
constexpr int kMethodFree = 0;

int col_end(const ZQmodel *m, int j) {
  return m->acol_len ? m->acol_beg[j] + m->acol_len[j] : m->acol_beg[j + 1];
}

char col_type(const ZQmodel *m, int j) { return m->vartype ? m->vartype[j] : 'C'; }

int check_model(ZQmodel *model, int print_level, int *int_kind) {
  int nvars = 0, ncons = 0, ncones = 0, nnz = 0, nqc = 0, ncone = 0, nnlp = 0, nobj = 0;
  if (int rc = ZQgetDimensions(model, &nvars, &ncons, &ncones, &nnz, &nqc, &ncone, &nnlp, &nobj,
                               nullptr, nullptr, nullptr))
    return rc;
  if (ncones + nqc + ncone + nnlp + nobj != 0 || model->nsets > 0 || model->nsc > 0) {
    if (print_level > 0) ZQlogmod(model, 1, "\nModel has nonlinear terms...\n");
    return ZQERR_NOT_SUPPORTED;
  }
  *int_kind = 0;
  for (int j = 0; j < model->nvars; ++j)
    if (col_type(model, j) == 'I' || col_type(model, j) == 'B') *int_kind = 1;
  return 0;
}

int read_block_file(ZQmodel *model, const char *file) {
  if (!file) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (std::strlen(file) >= kFileNameRoom) return model_fail(model, ZQERR_ERROR_IN_INPUT);
  FILE *f = std::fopen(file, "r");
  if (!f) {
    ZQlogmod(model, 1, "\nBranch and price: cannot open block file '%s'", file);
    return model_fail(model, ZQERR_CANNOT_OPEN_FILE);
  }
  std::fclose(f);
  return ZQreadBlockStructure(model, file);
}

// Installs the block structure the method asks for, renumbered densely.
int find_blocks(ZQmodel *model, int nblocks, const char *file, int *K) {
  int method = 0, found = nblocks;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_BNP_FIND_BLK, &method)) return rc;
  int rc = 0;
  switch (method) {
    case kFindGraph: rc = ZQI_findBlockGP(model, &found); break;
    case kFindHypergraph: rc = ZQI_findBlockStructureOld(model, nblocks, ZQ_LINK_BLOCKS_ROWS); break;
    case kFindFile: rc = read_block_file(model, file); break;
    case kFindByName: rc = ZQfindBlockConsName(model, &found); break;
    case kFindByRowArray: rc = ZQfindBlockRowArray(model, &found); break;
    case kFindKeep: rc = model->blockinfo ? 0 : ZQERR_INFO_NOT_AVAILABLE; break;
    default: rc = model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  }
  if (rc) return rc;
  return decomp_compact_blocks(model, K);
}

// Appends working column from host column j restricted to the entries kept
// (rows in `group`, or all when group < 0), returns its index.
struct working_builder {
  const ZQmodel *h;
  bnp_working *w;
  std::vector<int> rowmap;  // host row -> working row, -1 dropped
  int sense;

  // group < 0 takes every kept entry; else the rows of block `group`, and
  // the linking rows when `linking` is set.
  int add(int j, int group, bool linking, int label, double cost) {
    for (int p = h->acol_beg[j]; p < col_end(h, j); ++p) {
      const int r = rowmap[h->arow[p]];
      if (r < 0) continue;
      const int rb = w->rowblk[r];
      if (group >= 0 && !(rb == group || (rb == 0 && linking))) continue;
      w->rows.push_back(r), w->vals.push_back(h->acoef[p]);
    }
    return finish(j, label, cost);
  }
  int finish(int j, int label, double cost) {
    w->beg.push_back(static_cast<int>(w->rows.size()));
    w->cost.push_back(cost), w->lb.push_back(h->lb[j]), w->ub.push_back(h->ub[j]);
    w->ctype.push_back(col_type(h, j) == 'B' || col_type(h, j) == 'I' ? col_type(h, j) : 'C');
    w->colblk.push_back(label);
    return w->n++;
  }
  void tie(int a, int b) {  // row: x_a - x_b = 0
    const int r = w->m++;
    w->rhs.push_back(0.0), w->rtype.push_back('E'), w->rowblk.push_back(0);
    // entries go into the two columns' lists: rebuild below
    ties.push_back({r, a, b});
  }
  struct tie_row { int r, a, b; };
  std::vector<tie_row> ties;
};

// Empty and free rows are left out; an empty row 0 violates proves the
// model infeasible.
int keep_rows(const ZQmodel *h, const std::vector<int> &hrowblk, bnp_working *w,
              std::vector<int> *rowmap, bool *infeasible) {
  std::vector<int> cnt(static_cast<size_t>(h->ncons), 0);
  for (int j = 0; j < h->nvars; ++j)
    for (int p = h->acol_beg[j]; p < col_end(h, j); ++p) ++cnt[h->arow[p]];
  rowmap->assign(static_cast<size_t>(h->ncons), -1);
  for (int i = 0; i < h->ncons; ++i) {
    const char t = h->contype[i];
    if (t == 'N') continue;
    if (cnt[i] == 0) {
      const double b = h->rhs[i];
      if ((t == 'L' && b < -kEmptyRowTol) || (t == 'G' && b > kEmptyRowTol) ||
          (t == 'E' && std::fabs(b) > kEmptyRowTol))
        *infeasible = true;
      continue;
    }
    (*rowmap)[i] = w->m++;
    w->rhs.push_back(h->rhs[i]), w->rtype.push_back(t), w->rowblk.push_back(hrowblk[i]);
  }
  return 0;
}

int build_working(ZQmodel *h, int K, bnp_working *w, bool *infeasible) {
  std::vector<int> hrow(static_cast<size_t>(h->ncons)), hcol(static_cast<size_t>(h->nvars));
  int nb = 0, type = 0;
  if (int rc = ZQgetBlockStructure(h, &nb, hrow.data(), hcol.data(), &type)) return rc;
  working_builder wb{h, w, {}, h->objsense, {}};
  keep_rows(h, hrow, w, &wb.rowmap, infeasible);
  const int sense = h->objsense == ZQ_MAX ? -1 : 1;
  w->objconst = sense * h->objconst;
  w->beg.assign(1, 0);
  w->col_map.resize(static_cast<size_t>(h->nvars));
  for (int j = 0; j < h->nvars; ++j) {
    std::set<int> blocks;
    for (int p = h->acol_beg[j]; p < col_end(h, j); ++p) {
      const int r = wb.rowmap[h->arow[p]];
      if (r >= 0 && w->rowblk[r] > 0) blocks.insert(w->rowblk[r]);
    }
    const double c = sense * h->cost[j];
    if (blocks.size() <= 1) {
      const int label = blocks.empty() ? (hcol[j] >= 1 && hcol[j] <= K ? hcol[j] : 1) : *blocks.begin();
      w->col_map[j] = wb.add(j, -1, true, label, c);
      continue;
    }
    // One copy per block, tied in a chain; the first carries the cost and
    // the linking rows.
    int prev = -1;
    const int first_block = *blocks.begin();
    for (int b : blocks) {
      const bool first = b == first_block;
      const int k = wb.add(j, b, first, b, first ? c : 0.0);
      if (prev < 0) w->col_map[j] = k;
      else wb.tie(prev, k);
      prev = k;
    }
  }
  // The tie rows' entries join their columns' lists (columns stay in order).
  if (!wb.ties.empty()) {
    std::vector<std::vector<std::pair<int, double>>> extra(static_cast<size_t>(w->n));
    for (auto &t : wb.ties) extra[t.a].push_back({t.r, 1.0}), extra[t.b].push_back({t.r, -1.0});
    std::vector<int> beg{0}, rows;
    std::vector<double> vals;
    for (int j = 0; j < w->n; ++j) {
      for (int p = w->beg[j]; p < w->beg[j + 1]; ++p) rows.push_back(w->rows[p]), vals.push_back(w->vals[p]);
      for (auto &e : extra[j]) rows.push_back(e.first), vals.push_back(e.second);
      beg.push_back(static_cast<int>(rows.size()));
    }
    w->beg = std::move(beg), w->rows = std::move(rows), w->vals = std::move(vals);
  }
  return 0;
}

// Infinite bounds of continuous (and, with integers, general-integer)
// columns become the finite stand-in.
void truncate_bounds(bnp_working *w, double infbnd, bool integers) {
  for (int j = 0; j < w->n; ++j) {
    if (w->ctype[j] == 'B' || (w->ctype[j] == 'I' && !integers)) continue;
    if (std::fabs(w->ub[j] - kInfinity) <= kInfNear) w->ub[j] = infbnd;
    if (std::fabs(w->lb[j] + kInfinity) <= kInfNear) w->lb[j] = -infbnd;
  }
}

int solve_relaxation(const BnpMaster &bm, int *status, double *obj) {
  int rc = 0;
  ZQmodel *md = bnp_load_working(bm, bm.w.lb, bm.w.ub, &rc);
  if (!md) return rc;
  rc = ZQoptimize(md, kMethodFree, status);
  if (!rc) rc = model_get_info(md, ZQ_DINFO_POBJ, obj);
  ZQdeleteModel(&md);
  return rc;
}

// The stand-in bounds must leave the relaxation as it was, for LPs too: an
// optimum or ray that reaches them is not an answer of the model.
int truncate_and_test(BnpMaster *bm, bool *infeasible) {
  double infbnd = 0.0, z1 = 0.0, z2 = 0.0;
  model_get_dou_param(bm->model, ZQ_DPARAM_BNP_INFBND, &infbnd);
  int s1 = 0, s2 = 0;
  if (int rc = solve_relaxation(*bm, &s1, &z1)) return rc;
  if (s1 == ZQ_STATUS_INFEASIBLE) return *infeasible = true, 0;
  truncate_bounds(&bm->w, infbnd, bm->int_kind != 0);
  if (int rc = solve_relaxation(*bm, &s2, &z2)) return rc;
  const bool opt1 = s1 == ZQ_STATUS_OPTIMAL || s1 == ZQ_STATUS_BASIC_OPTIMAL;
  const bool opt2 = s2 == ZQ_STATUS_OPTIMAL || s2 == ZQ_STATUS_BASIC_OPTIMAL;
  if (opt1 && opt2 && std::fabs(z1 - z2) / std::fabs(z1 + 1e-10) <= kRelaxTol) return 0;
  if (s2 == ZQ_STATUS_INFEASIBLE) return *infeasible = true, 0;
  if (bm->print_level > 0) ZQlogmod(bm->model, 1, "\nSet ZQ_DPARAM_BNP_INFBND larger...\n");
  return model_fail(bm->model, ZQERR_PARAMETER_OUT_OF_RANGE);
}

// Integer objective values differ by at least the step: costs integral on
// integer columns give their greatest common divisor.
double objective_step(const bnp_working &w) {
  long long g = 0;
  for (int j = 0; j < w.n; ++j) {
    const double c = w.cost[j];
    if (std::fabs(c) <= 1e-8 || w.lb[j] == w.ub[j]) continue;
    if (w.ctype[j] == 'C' || std::fabs(c - std::round(c)) > 1e-9 || std::fabs(c) > 1e12) return 0.0;
    g = std::gcd(g, std::llabs(std::llround(c)));
  }
  if (g == 0) return 0.0;
  const double step = static_cast<double>(g);
  return std::max(0.0, step < 100.0 ? step - kStepMargin : step * (1.0 - kStepMargin));
}

void index_blocks(BnpMaster *bm) {
  const bnp_working &w = bm->w;
  bm->bcols.assign(static_cast<size_t>(bm->K), {});
  bm->brows.assign(static_cast<size_t>(bm->K), {});
  bm->link_pos.assign(static_cast<size_t>(w.m), -1);
  bm->col_local.assign(static_cast<size_t>(w.n), -1);
  for (int i = 0; i < w.m; ++i) {
    if (w.rowblk[i] == 0) bm->link_pos[i] = bm->L++, bm->link_rows.push_back(i);
    else bm->brows[w.rowblk[i] - 1].push_back(i);
  }
  for (int j = 0; j < w.n; ++j) {
    bm->col_local[j] = static_cast<int>(bm->bcols[w.colblk[j] - 1].size());
    bm->bcols[w.colblk[j] - 1].push_back(j);
  }
}

double wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int read_settings(BnpMaster *bm) {
  ZQmodel *h = bm->model;
  int threads = 1, all_threads = 1;
  model_get_int_param(h, ZQ_IPARAM_BNP_PRINT_LEVEL, &bm->print_level);
  model_get_int_param(h, ZQ_IPARAM_BNP_NUM_THREADS, &threads);
  model_get_int_param(h, ZQ_IPARAM_NUM_THREADS, &all_threads);
  bm->nthreads = std::max(1, threads > 1 ? threads : all_threads);
  model_get_dou_param(h, ZQ_DPARAM_BNP_TIMLIM, &bm->time_limit);
  model_get_int_param(h, ZQ_IPARAM_BNP_BRANCH_LIMIT, &bm->branch_limit);
  model_get_dou_param(h, ZQ_DPARAM_BNP_COL_LMT, &bm->col_limit);
  model_get_dou_param(h, ZQ_DPARAM_BNP_ITRLIM_SIM, &bm->itrlim_sim);
  model_get_dou_param(h, ZQ_DPARAM_BNP_ITRLIM_IPM, &bm->itrlim_ipm);
  model_get_dou_param(h, ZQ_DPARAM_BNP_ITRLIM, &bm->itrlim);
  model_get_dou_param(h, ZQ_DPARAM_BNP_SUB_ITRLMT, &bm->sub_itrlmt);
  model_get_dou_param(h, ZQ_DPARAM_BNP_BOX_SIZE, &bm->box_size);
  bm->start_wall = wall_seconds();
  bm->start_stamp = lt_get_realtime();
  return 0;
}

// The result in the host's MIP solution block, with the host's sign.
int install(BnpMaster *bm, int status, double bound) {
  ZQmodel *h = bm->model;
  if (!h->mipsol)
    if (int rc = ZQmipallocateSolution(h)) return rc;
  const double s = h->objsense == ZQ_MAX ? -1.0 : 1.0;
  std::vector<double> x;
  double obj = s * kInfinity;
  if (bm->incumbent < kInfinity) {
    x.resize(static_cast<size_t>(h->nvars));
    for (int j = 0; j < h->nvars; ++j) x[j] = bm->inc_x[bm->w.col_map[j]];
    obj = s * bm->incumbent;
  }
  const double hb = status == ZQ_STATUS_INFEASIBLE ? s * kInfinity : s * bound;
  const int branches = bm->nodes;
  return ZQloadMIPSolutionInfo(h, x.empty() ? nullptr : x.data(), &status, &obj, &hb, nullptr,
                               nullptr, nullptr, nullptr, &branches, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

int run_bnp(BnpMaster *bm, int *status) {
  ZQmodel *h = bm->model;
  bool infeasible = false;
  if (int rc = build_working(h, bm->K, &bm->w, &infeasible)) return rc;
  if (!infeasible)
    if (int rc = truncate_and_test(bm, &infeasible)) return rc;
  if (infeasible) {
    *status = ZQ_STATUS_INFEASIBLE;
    return install(bm, *status, kInfinity);
  }
  bm->obj_step = objective_step(bm->w);
  index_blocks(bm);
  int level = 1;
  model_get_int_param(h, ZQ_IPARAM_BNP_LEVEL, &level);
  if (level < 0 || level > 4) return model_fail(h, ZQERR_PARAMETER_OUT_OF_RANGE);
  int rc = bnp_prepare_totals(bm);
  if (!rc) rc = bnp_build_models(bm);
  double bound = -kInfinity;
  if (!rc) rc = bnp_search(bm, level, status, &bound);
  bnp_free_models(bm);
  bnp_show_workload(*bm);
  if (int irc = install(bm, *status, bound); irc && !rc) rc = irc;
  return rc;
}

int solve_bnp(ZQmodel *model, int nblocks, const char *file, int *status) {
  BnpMaster bm;
  bm.model = model;
  read_settings(&bm);
  if (int rc = check_model(model, bm.print_level, &bm.int_kind)) return model_fail(model, rc);
  if (nblocks < 1) {
    ZQlogmod(model, 1, "\nBranch and price: %d blocks wanted, at least 1 needed", nblocks);
    return model_fail(model, ZQERR_ERROR_IN_INPUT);
  }
  if (int rc = find_blocks(model, nblocks, file, &bm.K)) return rc;
  if (bm.K < 2) return ZQsolveMIPSerial(model, status);
  bm.obj_sense = model->objsense == ZQ_MAX ? -1 : 1;
  return run_bnp(&bm, status);
}

}  // namespace

ZQmodel *bnp_load_working(const BnpMaster &bm, const std::vector<double> &lb,
                          const std::vector<double> &ub, int *rc) {
  const bnp_working &w = bm.w;
  ZQmodel *md = ZQcreateModel(bm.model->env, rc);
  if (!md) return nullptr;
  std::vector<int> rows = w.rows;
  std::vector<double> vals = w.vals;
  rows.push_back(0), vals.push_back(0.0);
  *rc = ZQloadLPData(md, w.m, w.n, 1, w.objconst, w.cost.data(), w.rhs.data(), w.rtype.c_str(),
                     w.beg.back(), w.beg.data(), nullptr, vals.data(), rows.data(), lb.data(),
                     ub.data());
  if (!*rc && w.ctype.find_first_not_of('C') != std::string::npos)
    *rc = ZQloadVarType(md, w.ctype.c_str());
  for (int id : {ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_MIP_PRINTLEVEL, ZQ_IPARAM_NLP_PRINTLEVEL})
    if (!*rc) ZQsetModelIntParameter(md, id, 0);
  if (*rc) ZQdeleteModel(&md);
  return md;
}

extern "C" ZQ_API int ZQsolveMipBnp(ZQmodel *model, int nblocks, const char *block_file,
                                    int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int local = ZQ_STATUS_UNKNOWN;
  int *st = status ? status : &local;
  *st = ZQ_STATUS_UNKNOWN;
  if (model->status == ZQ_STATUS_UNLOADED) return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  try {
    return solve_bnp(model, nblocks, block_file, st);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
