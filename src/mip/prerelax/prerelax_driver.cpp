// The pre-relaxation heuristic's entry, its model information and its start
// point, and the install of a found point as the model's incumbent.
//
// The model information is the heuristic's own copy of the model: right-hand
// sides shifted by the lower bounds of the continuous columns, costs in
// minimising form, a row and a column copy of the matrix, and the kind of
// every row (balanced by its continuous entries, governed by a min-max
// column, or only checked). The model's own arrays are only read. A found
// point goes back to model space and is checked there, against every row and
// bound, before it may become the incumbent.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "env/param_records.h"
#include "foundation/lmat.h"
#include "foundation/lt_time.h"
#include "mip/mip_state.h"
#include "mip/prerelax/prerelax.h"
#include "model/model.h"
#include "model/model_access.h"
#include "model/model_lmat.h"
#include "nlp/nlp.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace prerelax {

namespace {

constexpr double kDropTol = 1e-11;   // matrix entries at or below this are dropped
constexpr int kStatusNothing = 2, kStatusInstalled = 1, kStatusUnsupported = 3;
constexpr int kCutoffFromHeur = 2;   // usecutoff value: the cutoff came from a found point
constexpr int kMipSourcePreRelax = 9;
constexpr size_t kLineSize = 512;

bool unit(double v) { return std::fabs(v) == 1.0; }

// Rows of one column, in the column copy.
template <class F>
void for_col(const modelinfo &info, int j, F f) {
  const lmat *a = info.colmat;
  for (int k = a->starts[j]; k < a->starts[j + 1]; ++k) f(a->indices[k], a->values[k]);
}

template <class F>
void for_row(const modelinfo &info, int i, F f) {
  const lmat *a = info.rowmat;
  for (int k = a->starts[i]; k < a->starts[i + 1]; ++k) f(a->indices[k], a->values[k]);
}

// Step 2 of the model information: the column copy with spare room, and
// the row copy, both with ascending indices.
int build_matrices(ZQmodel *model, modelinfo &info, int nnz) {
  const int m = info.ncons, n = info.nvars;
  int nonE = 0;
  for (int i = 0; i < m; ++i) nonE += info.rowtype[i] != 'E';
  const int extra_vecs = nonE + std::min(m / 5, 200);
  const int extra_nnz = nnz / (m + 1) <= 500 ? std::max(m, 1000) + nnz / 2 + n
                                             : std::max(m, 1000) + n / 10 + nnz / 100;
  int dropped = 0;
  info.colmat = lmat_get_acol_model(model, extra_vecs, extra_nnz, 1, 1, &dropped, kDropTol);
  if (!info.colmat) return kNoMemory;
  info.rowmat = lmat_make(m, m + std::max(m / 10, 100), info.colmat->maxnnz);
  if (!info.rowmat) return kNoMemory;
  if (!lmat_transpose(info.colmat, info.rowmat)) return kNoMemory;
  info.colmat->nvec = n;
  if (!lmat_transpose(info.rowmat, info.colmat)) return kNoMemory;
  return kOk;
}

// The min-max rule of one continuous column: its direction (+1 raised to
// the largest requirement, -1 lowered to the smallest) or 0 when it is not
// a min-max column.
int min_max_direction(const modelinfo &info, int j) {
  int Lp = 0, Ln = 0, Gp = 0, Gn = 0, O = 0;
  for_col(info, j, [&](int r, double a) {
    if (info.rowkind[r] != kBalanced) return;
    const char t = info.rowtype[r];
    if (t == 'L') (a > 0 ? Lp : Ln)++;
    else if (t == 'G') (a > 0 ? Gp : Gn)++;
    else O++;
  });
  if (O) return 0;
  const double c = info.cost[j];
  const bool up = Gn == 0 && Lp == 0 && Gp + Ln >= 2;
  const bool down = Gp == 0 && Ln == 0 && Gn + Lp >= 2;
  if (c > 0) return up ? 1 : 0;
  if (c < 0) return down ? -1 : 0;
  return up ? 1 : down ? -1 : 0;
}

void classify_min_max(modelinfo &info) {
  for (int j = 0; j < info.nvars; ++j) {
    if (info.vartype[j] != 'C') continue;
    const int dir = min_max_direction(info, j);
    if (!dir) continue;
    const int k = info.nmmcol++;
    info.mmcol.push_back(j);
    info.mmdir.push_back(dir);
    info.colclass[j] = kMinMaxCol;
    for_col(info, j, [&](int r, double a) {
      if (info.rowkind[r] != kBalanced) return;
      info.rowkind[r] = k;
      info.rowmmcoef[r] = std::fabs(a);
    });
  }
  info.mmrows.assign(info.nmmcol, {});
  for (int i = 0; i < info.ncons; ++i)
    if (info.rowkind[i] >= 0) info.mmrows[info.rowkind[i]].push_back(i);
  info.mmtouched.resize(info.nmmcol);
  for (int k = 0; k < info.nmmcol; ++k) info.mmtouched[k].reserve(info.mmrows[k].size());
  info.mmntouched.assign(info.nmmcol, 0);
  info.mmbindtouched.assign(info.nmmcol, 0);
}

int continuous_in_row(const modelinfo &info, int r) {
  int n = 0;
  for_row(info, r, [&](int c, double) { n += info.vartype[c] == 'C'; });
  return n;
}

// Step 5 and 6: the equality-defined and the plain columns; -1 when a
// continuous column fits no class.
int classify_plain(modelinfo &info, int print) {
  for (int j = 0; j < info.nvars; ++j) {
    if (info.vartype[j] != 'C' || info.colclass[j] != kPlainCol) continue;
    const lmat *a = info.colmat;
    if (a->starts[j + 1] - a->starts[j] <= 1) {
      info.nplaincont++;
      continue;
    }
    int eqrows = 0;
    bool illegal = false;
    for_col(info, j, [&](int r, double) {
      if (info.rowtype[r] != 'E') return;
      if (continuous_in_row(info, r) != 1) illegal = true;
      eqrows++;
    });
    if (illegal) {
      if (print > 0) mpr_log(info, "\nModel has illegal continuous variables\n");
      return kUnsupported;
    }
    if (eqrows != 1) continue;
    info.colclass[j] = kEqDefinedCol;
    info.nplaincont++;
    for_col(info, j, [&](int r, double) {
      if (info.rowtype[r] != 'E' && info.rowkind[r] == kBalanced) {
        info.rowkind[r] = kCheckOnly;
        info.nchkrows++;
      }
    });
  }
  if (info.nplaincont + info.nmmcol != info.ncont) {
    if (print > 0) mpr_log(info, "\nModel has illegal continuous variables\n");
    return kUnsupported;
  }
  return kOk;
}

// Step 6 of the model information for one balanced row: its continuous
// entries, positive part first, each part slack first and then by cost.
void fill_row_entries(modelinfo &info, int i, int *total, int *slack) {
  std::vector<contentry> pos, neg;
  const char t = info.rowtype[i];
  if (t != 'E') {
    const double coef = t == 'L' ? 1.0 : -1.0;
    (t == 'L' ? pos : neg).push_back({info.bndinf, 0.0, coef, info.nvars + (*slack)++, 0});
  }
  for_row(info, i, [&](int c, double a) {
    if (info.vartype[c] != 'C') return;
    const double range = info.shifted(c) ? info.ub[c] - info.lb[c] : info.ub[c];
    (a > 0 ? pos : neg).push_back({range, info.cost[c], a, c, 0});
  });
  double posmax = 0.0, negmin = 0.0;
  for (const contentry &e : pos) posmax += e.coef * e.range;
  for (const contentry &e : neg) negmin += e.coef * e.range;
  auto by_cost = [](const contentry &a, const contentry &b) { return a.cost < b.cost; };
  std::stable_sort(pos.begin(), pos.end(), by_cost);
  std::stable_sort(neg.begin(), neg.end(), by_cost);
  info.rowcont_beg[i] = *total;
  info.rowcont_mid[i] = *total + static_cast<int>(pos.size());
  info.cont_ent.insert(info.cont_ent.end(), pos.begin(), pos.end());
  info.cont_ent.insert(info.cont_ent.end(), neg.begin(), neg.end());
  info.row_posmax[i] = posmax, info.row_negmin[i] = negmin;
  *total += static_cast<int>(pos.size() + neg.size());
}

// Step 5: the sign relations between binaries sharing a row, as partner
// lists (the two-change search of small models reads them).
void build_partners(modelinfo &info) {
  const int n = info.nvars;
  // One byte per pair: the table of a 14000-column model stays near 100 MB.
  std::vector<std::vector<signed char>> rel(n);
  for (int j = 0; j < n; ++j)
    if (info.intpos[j] >= 0) rel[j].assign(n - j - 1, 2);
  for (int i = 0; i < info.ncons; ++i) {
    const lmat *a = info.rowmat;
    for (int p = a->starts[i]; p < a->starts[i + 1]; ++p) {
      const int j = a->indices[p];
      if (info.intpos[j] < 0) continue;
      for (int q = p + 1; q < a->starts[i + 1]; ++q) {
        const int k = a->indices[q];
        if (info.intpos[k] < 0) continue;
        const bool same = (a->values[p] > 0 && a->values[q] > 0) ||
                          (a->values[p] < 0 && a->values[q] < 0);
        signed char &e = rel[j][k - j - 1];
        if (e == 2) e = same ? 1 : -1;
        else if (e == 1 && !same) e = 0;
        else if (e == -1 && same) e = 0;
      }
    }
  }
  for (intentry &b : info.int_ent) {
    const int j = b.col;
    for (int k = j + 1; k < n; ++k) {
      if (info.intpos[k] < 0 || rel[j][k - j - 1] == 2) continue;
      b.partners.push_back(info.intpos[k]);
      b.relation.push_back(rel[j][k - j - 1]);
    }
  }
}

}  // namespace

modelinfo::~modelinfo() {
  lmat_destroy(&rowmat);
  lmat_destroy(&colmat);
}

void mpr_log(const modelinfo &info, const char *fmt, ...) {
  ZQmodel *m = info.model;
  if (!m || !m->cb_log_dispatch) return;
  char line[kLineSize];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  m->cb_log_dispatch(m, line, m->cb_log_data);
}

int interrupted() {
  if (!ZQcheckctrlc()) return 0;
  ZQresetctrlc();
  return 1;
}

void mprsol::allocate(const modelinfo &info) {
  const size_t m = static_cast<size_t>(info.ncons);
  x.assign(info.nvars + m, 0.0);
  rowviol.assign(m, 0.0), rowact.assign(m, 0.0), rowcontobj.assign(m, 0.0);
  rowweight.assign(m, 0.0), mmact.assign(m, 0.0);
  mmbind.assign(info.nmmcol, -1);
}

int check_pre_relax(ZQmodel *model, modelinfo &info, int print) {
  int nv = 0, nc = 0, ncones = 0, nnz = 0, nqc = 0, ncone_nz = 0, nnlp = 0, nnlp_obj = 0;
  if (int rc = ZQgetDimensions(model, &nv, &nc, &ncones, &nnz, &nqc, &ncone_nz, &nnlp, &nnlp_obj,
                               nullptr, nullptr, nullptr))
    return rc;
  if (ncones || nqc || ncone_nz || nnlp || nnlp_obj) {
    if (print > 0) mpr_log(info, "\nWarning: PreRlxHeu does not support NLP models!\n");
    return kUnsupported;
  }
  for (int j = 0; j < info.nvars; ++j) {
    const char t = info.vartype[j];
    if (t == 'C') {
      info.colclass[j] = kPlainCol;
      continue;
    }
    // Only true binaries are flipped: any other non-continuous column, a
    // 'B' column on other bounds included, is not supported.
    const bool binary = (t == 'B' || t == 'I') && info.lb[j] == 0.0 && info.ub[j] == 1.0;
    if (!binary) {
      if (print > 0) mpr_log(info, "\nWarning: PreRlxHeu does not support GIN variables!\n");
      return kUnsupported;
    }
  }
  info.rowkind.assign(info.ncons, kBalanced);
  classify_min_max(info);
  return classify_plain(info, print);
}

int initial_pre_relax(ZQmodel *model, modelinfo &info, int level, int print) {
  const int n = info.nvars, m = info.ncons;
  double bndinf = 1e15;
  if (int rc = model_get_dou_param(model, ZQ_DPARAM_LP_BNDINF, &bndinf)) return rc;
  info.bndinf = bndinf;
  // Free rows and two-sided (ranged) rows are outside the row kinds the
  // searches balance.
  for (int i = 0; i < m; ++i)
    if ((info.rowtype[i] != 'E' && info.rowtype[i] != 'L' && info.rowtype[i] != 'G') ||
        (model->rng_val && model->rng_val[i] != 0.0)) {
      if (print > 0) mpr_log(info, "\nModel has illegal constraint types\n");
      return kUnsupported;
    }
  if (int rc = build_matrices(model, info, model->nnz_used)) return rc;
  info.colclass.assign(n, kPlainCol);
  info.rowmmcoef.assign(m, 0.0);
  if (int rc = check_pre_relax(model, info, print)) return rc;
  info.rowmark.assign(m, 0);
  info.intpos.assign(n, -1);
  for (int j = 0; j < n; ++j) {
    if (info.vartype[j] == 'C') continue;
    info.intpos[j] = static_cast<int>(info.int_ent.size());
    info.int_ent.push_back({info.cost[j], j, {}, {}, 0.0});
  }
  info.row_unit.assign(m, 1);
  for (int i = 0; i < m; ++i)
    for_row(info, i, [&](int, double a) { info.row_unit[i] &= unit(a) ? 1 : 0; });
  if (level == 2 && n <= kPairTableCols) build_partners(info);
  info.rowshift.assign(m, 0.0);
  info.rowcont_beg.assign(m + 1, 0), info.rowcont_mid.assign(m + 1, 0);
  info.row_posmax.assign(m, 0.0), info.row_negmin.assign(m, 0.0);
  int total = 0, slack = 0;
  for (int i = 0; i < m; ++i) {
    double shift = 0.0;
    for_row(info, i, [&](int c, double a) {
      if (info.shifted(c)) shift += a * info.lb[c];
    });
    info.rowshift[i] = shift;
    info.rhs[i] -= shift;
    info.rowcont_beg[i] = info.rowcont_mid[i] = total;
    if (info.rowkind[i] == kBalanced) fill_row_entries(info, i, &total, &slack);
  }
  info.rowcont_beg[m] = info.rowcont_mid[m] = total;
  for (contentry &e : info.cont_ent) {
    if (e.col >= n) continue;
    for_col(info, e.col, [&](int r, double) { e.ncheckrows += info.rowkind[r] == kCheckOnly; });
  }
  info.objshift = 0.0;
  for (int j = 0; j < n; ++j)
    if (info.shifted(j)) info.objshift += info.cost[j] * info.lb[j];
  info.rowfree.assign(m, 0), info.controws.assign(m, 0);
  info.rowqueue.assign(m, 0), info.rowqueued.assign(m, 0);
  return kOk;
}

void choose_initial_sol(modelinfo &info, mprsol &p) {
  const int m = info.ncons;
  std::fill(p.rowviol.begin(), p.rowviol.end(), 0.0);
  std::fill(p.rowact.begin(), p.rowact.end(), 0.0);
  std::fill(p.rowcontobj.begin(), p.rowcontobj.end(), 0.0);
  std::fill(p.mmact.begin(), p.mmact.end(), 0.0);
  std::fill(p.x.begin(), p.x.begin() + info.nvars, 0.0);
  p.ninf = 0, p.obj = 0.0, p.sinf = 0.0;
  for (int i = 0; i < m; ++i)
    if (info.rowkind[i] == kCheckOnly) check_row_rule(info, p, i);
  for (int i = 0; i < m; ++i)
    if (info.rowkind[i] == kBalanced) choose_cont_var_value_rowi(info, i, p);
  for (int k = info.nmmcol - 1; k >= 0; --k) {
    const int j = info.mmcol[k], dir = info.mmdir[k];
    double x = dir < 0 ? kBig : 0.0;
    for (int r : info.mmrows[k]) {
      double act = 0.0;
      for_row(info, r, [&](int c, double a) {
        if (c != j) act += a * p.x[c];
      });
      p.mmact[r] = act;
      const double a = info.rowmmcoef[r];
      const bool G = info.rowtype[r] == 'G';
      const double q = (dir > 0) == G ? (info.rhs[r] - act) / a : (act - info.rhs[r]) / a;
      if ((dir > 0 && q > x) || (dir < 0 && q < x)) x = q, p.mmbind[k] = r;
    }
    p.x[j] = x;
    p.obj += info.cost[j] * x;
    const double lo = info.work_lo(j), hi = info.work_hi(j);
    const double out = x < lo - kTiny ? lo - x : x > hi + kTiny ? x - hi : 0.0;
    if (out > 0) p.sinf += out, p.ninf++;
  }
}

namespace {

// Largest row violation and bound check of a point in model space.
bool meets_model(ZQmodel *model, const double *x, double feastol, double *viol) {
  const int n = model->nvars, m = model->ncons;
  for (int j = 0; j < n; ++j) {
    if (!std::isfinite(x[j]) || x[j] < model->lb[j] - feastol || x[j] > model->ub[j] + feastol)
      return false;
    const char t = model->vartype ? model->vartype[j] : 'C';
    if (t != 'C' && x[j] != 0.0 && x[j] != 1.0) return false;
  }
  // The heuristic only takes linear models, so the linear slacks are the
  // rows' whole values.
  std::vector<double> slack(static_cast<size_t>(m), 0.0);
  int errors = 0;
  ZQcalSlacks(model, x, slack.data(), &errors, 0, 1);
  const double worst = do_slack_feas2(model, slack.data(), nullptr);
  *viol = worst;
  return worst <= feastol;
}

}  // namespace

bool point_meets_model(const modelinfo &info, const double *x) {
  double viol = 0.0;
  return meets_model(info.model, x, info.model->BandBPam_->mip_feastol, &viol);
}

int install_mip_sol(modelinfo &info, const double *x, int *status) {
  ZQmodel *model = info.model;
  BandBPam *bp = model->BandBPam_;
  if (!(bp->mip_feastol > 0)) return kOk;
  double viol = 0.0;
  if (!meets_model(model, x, bp->mip_feastol, &viol)) return kOk;
  double obj = model->objconst;
  for (int j = 0; j < model->nvars; ++j) obj += model->cost[j] * x[j];
  const double s = model->objsense == ZQ_MAX ? -1.0 : 1.0;
  if (bp->mip_usecutoffobj && s * bp->mip_cutoffobj <= s * obj) return kOk;
  ZQmipsol *sol = model->mipsol;
  if (!sol || !sol->mip_x) return kOk;
  const bool stored = sol->MIPstatus == ZQ_STATUS_OPTIMAL || sol->MIPstatus == ZQ_STATUS_FEASIBLE;
  if (stored && s * sol->mip_obj <= s * obj) return kOk;
  if (status) *status = kStatusInstalled;
  std::copy(x, x + model->nvars, sol->mip_x);
  sol->mip_obj = obj;
  sol->MIPstatus = ZQ_STATUS_FEASIBLE;
  // The source of the incumbent is reported as the MIP's incumbent type;
  // the point does not make a later proof of optimality read as feasible.
  sol->ltype = kMipSourcePreRelax;
  if (model->mip) model->mip->rs_mip_pinf[0] = viol, model->mip->rs_mip_intinf[0] = 0.0;
  bp->mip_usecutoffobj = kCutoffFromHeur;
  bp->mip_cutoffobj = obj;
  // The host hears of points of its own model only: a presolved child's
  // point is in the child's space.
  if (model->cb_mip && !model->parent) {
    auto cb = reinterpret_cast<ZQ_MIP_CALLBACK_FUNC>(model->cb_mip);
    if (cb(model, model->cb_mip_data, sol->mip_obj, sol->mip_x) != 0) return kInterrupted;
  }
  return kOk;
}

namespace {

// Reads the model into the heuristic's own copies.
void copy_model(ZQmodel *model, modelinfo &info) {
  const int n = info.nvars, m = info.ncons;
  info.objsign = model->objsense == ZQ_MAX ? -1.0 : 1.0;
  info.cost.resize(n), info.lb.assign(model->lb, model->lb + n),
      info.ub.assign(model->ub, model->ub + n);
  for (int j = 0; j < n; ++j) info.cost[j] = info.objsign * model->cost[j];
  info.vartype.assign(n, 'C');
  if (model->vartype) info.vartype.assign(model->vartype, model->vartype + n);
  info.rhs.assign(model->rhs, model->rhs + m);
  info.rowtype.assign(model->contype, model->contype + m);
}

// Levels 1 and 2: the local searches from the start point, and the best
// point back in model space.
int local_search(modelinfo &info, int level, int print, int seq, int *status) {
  mprsol work, second, best;
  work.allocate(info), second.allocate(info), best.allocate(info);
  choose_initial_sol(info, best);
  if (print > 0) mpr_log(info, "\nBegin One-Change Heuristic...\n");
  int line = 0;
  int rc = mpr_one_change(info, seq, print, work, second, best, &line);
  if (!rc && level == 2) {
    if (print > 0) mpr_log(info, "\n\nBegin Two-Change Heuristic...\n");
    rc = mpr_two_change(info, print, work, best, &line);
  }
  if (rc || best.ninf != 0) return rc;
  std::vector<double> x(best.x.begin(), best.x.begin() + info.nvars);
  for (int j = 0; j < info.nvars; ++j)
    if (info.shifted(j)) x[j] += info.lb[j];
  return install_mip_sol(info, x.data(), status);
}

int run(ZQmodel *model, int level, int print, int *status, int nint, int ncont) {
  modelinfo info;
  info.model = model, info.print = print;
  info.nvars = model->nvars, info.ncons = model->ncons;
  info.nint = nint, info.ncont = ncont;
  copy_model(model, info);
  int rc = initial_pre_relax(model, info, level, print);
  if (rc == kUnsupported) {
    if (status) *status = kStatusUnsupported;
    return kOk;
  }
  if (rc) return rc;
  if (level == 3) return mpr_df_enum(info, print, status);
  return local_search(info, level, print, model->BandBPam_->mip_preheu_var_seq, status);
}

}  // namespace
}  // namespace prerelax

int ZQPreRelaxMIP2(ZQmodel *model, int level, int print, int *status) {
  using namespace prerelax;
  if (status) *status = kStatusNothing;
  int nvars = 0, ncons = 0;
  if (int rc = ZQgetDimensions(model, &nvars, &ncons, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr))
    return rc;
  int nint = 0;
  for (int j = 0; j < nvars && model->vartype; ++j) nint += model->vartype[j] != 'C';
  if (nint == 0) return kOk;
  if (level == -1) level = 1;
  if (level < 1 || level > 3) {
    ZQlogmod(model, 1, "\nHeuristic level must be from 1 to 3\n");
    return ZQERR_PARAMETER_OUT_OF_RANGE;
  }
  modelinfo probe;
  probe.model = model;
  if (print > 0) mpr_log(probe, "\nMIP pre_relax heuristic of level %d begins...\n\n", level);
  const lt_time start = lt_get_realtime();
  if (!model->mipsol) {
    if (int rc = ZQmipallocateSolution(model)) return rc;
  }
  int rc = kOk, st = kStatusNothing;
  try {
    rc = run(model, level, print, &st, nint, nvars - nint);
  } catch (const std::bad_alloc &) {
    rc = kNoMemory;
  }
  if (status) *status = st;
  if (!rc && st != kStatusUnsupported && print > 0)
    mpr_log(probe, "\nTotal elapsed time for Pre_Relax heuristic: %.2lf seconds\n\n",
            static_cast<double>(lt_get_realtime().seconds - start.seconds));
  return rc;
}
