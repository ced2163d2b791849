// The primal's work record: building the computational form from the
// model's linear data (logicals, mirrored columns, tolerances from the
// model's simplex parameters), factorising the basis heading with the LU
// engine, dense solves, and the two log messages every step uses.
#include <algorithm>
#include <cmath>
#include <new>

#include "env/env.h"
#include "model/run_settings.h"
#include "model/model.h"
#include "simplex/primal.h"

std::atomic<int> primal_runcount{0};

namespace {

constexpr double kInf = 1e30;

void free_svec(svec *&v) {
  lu_free_svec(v);
  v = nullptr;
}

// Reads an LU result into a dense array (zeroed by the caller).
void result_to_dense(const svec *v, int m, double *out) {
  if (v->nnz < 0) {
    for (int i = 0; i < m; ++i) out[i] = v->val[i];
    return;
  }
  for (int k = 0; k < v->nnz; ++k) {
    int i = v->ind[k];
    out[i] = v->xval ? v->xval[i] : v->val[k];
  }
}

void load_dense(svec *v, int m, const double *in) {
  for (int i = 0; i < m; ++i) v->val[i] = in[i];
  v->nnz = -1;
}

}  // namespace

pglp::~pglp() {
  cond4_due = 0;  // the record goes, and its figures with it
  if (lu_ready || slu || clu || glu || xlu) ZQI_lu_delete(this);
  free_svec(sv_in);
  free_svec(sv_out);
  free_svec(sv_col);
  dual_keep_free(dualkeep);
}

void primal_freeglp(pglp *p) { delete p; }

const char *pxstat_name(int st) {
  static const char *names[] = {"XSTAT_NA",       "XSTAT_CONT",  "XSTAT_OPT",     "XSTAT_INF",
                                "XSTAT_INFORUNB", "XSTAT_UNB",   "XSTAT_ITERLIM", "XSTAT_SWITCH",
                                "XSTAT_TIMELIM",  "XSTAT_CTRLC", "XSTAT_CUTOFF"};
  return (st >= 0 && st <= 10) ? names[st] : "XSTAT_?";
}

const char *pwfact_name(int w) {
  static const char *names[] = {
      "WFACT_NO",      "WFACT_INIT",    "WFACT_REFACT", "WFACT_MAXDMERGE", "WFACT_CHKOPT",
      "WFACT_CHKFSB",  "WFACT_NUMERR",  "WFACT_CHKUNB", "WFACT_PHASECHG",  "WFACT_ENDPERT",
      "WFACT_DENSETA", "WFACT_LUSPACE", "WFACT_BUPERR", "WFACT_CYCLING"};
  return (w >= 0 && w <= 13) ? names[w] : "WFACT_?";
}

void pset_xstat(pglp *p, int st, int line) {
  if (p->xstat == st) return;
  if (p->prtfg > 0)
    ZQlogmod(
        p->mdl, dev_trace_level(p->mdl, 1),
        "\n%c%6d %8.0f : new xstat(%d):%s (cur:%d), fiter=%d, npinf=%d, ndinf=%d(%d), pivj=%d, "
        "pivi=%d, vleave=%d, pvteps=%g, file=%s(%d) %s%s",
        p->logch, p->nfactor, p->iter, st, pxstat_name(st), p->xstat, p->fiter, p->npinf, p->ndinf,
        p->ndinftrue, p->pivj, p->pivi, p->pivi < 0 ? -1 : p->vleave, p->pvteps, "primal", line,
        p->npinf == 0 ? "(PF)" : "", p->ndinf == 0 ? "(DF)" : "");
  p->xstat = st;
}

void preq_wfact_tag(pglp *p, int reason, int line, const char *tag) {
  if (reason < 0 || reason > 15) return;
  if (p->prtfg > 0)
    ZQlogmod(p->mdl, dev_trace_level(p->mdl, 1),
             "\n%c%6d %8.0f : new wfact(%d):%s (#cnt:%d), fiter=%d, npinf=%d, ndinf=%d, cbas=%d, "
             "pivj=%d, pivi=%d, vleave=%d, rdc=%g, top=%d, ceps=%g, reps=%g, mkweps=%g, pvteps=%g, "
             "file=%s(%d) %s%s %s",
             p->logch, p->nfactor, p->iter, reason, pwfact_name(reason), p->wfactcnt[reason] + 1,
             p->fiter, p->npinf, p->ndinf, p->pivj >= 0 ? p->cbas[p->pivj] : -99, p->pivj, p->pivi,
             p->vleave, p->rdcj, p->simhist.top, p->ceps, p->reps, p->mkweps, p->pvteps, "primal",
             line, p->npinf == 0 ? "(PF)" : "", p->ndinf == 0 ? "(DF)" : "", tag ? tag : "");
  p->wfact = reason;
  p->wfactcnt[reason] += 1;
}

void preq_wfact(pglp *p, int reason, int line) { preq_wfact_tag(p, reason, line, ""); }

void pprof_timer::start(const pglp *rec, int k) {
  if (!rec->mdl || !rec->mdl->prof_regions || k < 0 || k >= MODEL_PROF_ROWS) return;
  p = rec;
  region = k;
  rec->mdl->prof_regions[k].ncalls += 1;
  t0 = lt_tic_cputime();
}

void pprof_timer::stop() {
  if (p->mdl && p->mdl->prof_regions) p->mdl->prof_regions[region].t_total += lt_tic_cputime() - t0;
  p = nullptr;
}

double pprice_tol(const pglp *p) {
  double t = p->ceps;
  if (p->cepsscal) t *= p->oscale;
  if (p->npinf > 0) t *= p->bigM;
  return t;
}

double primal_nbval(const pglp *p, int j) {
  int s = p->cbas[j];
  if (s < -4) s += 5;
  switch (s) {
    case -1:
    case -4:
      return p->lb[j];
    case -2:
      return p->ub[j];
    default:
      return 0.0;
  }
}

// Work arrays, basis and values of a record whose columns are in place, as
// a first run finds them.
void primal_size_work(pglp *p) {
  const int m = p->m, N = p->n + p->m;
  p->cbas.assign(static_cast<size_t>(N), -1);
  p->head.assign(static_cast<size_t>(m), 0);
  p->rbas = p->head.data();
  p->xb.assign(static_cast<size_t>(m), 0.0);
  p->dual.assign(static_cast<size_t>(m + 1), 0.0);
  p->dj.assign(static_cast<size_t>(N), 0.0);
  // The scratch column is written in full by each of its users before they
  // read it; a renewed record's keeps its storage as it is.
  p->scratch_m.resize(static_cast<size_t>(m + 1));
  // The bounds as loaded: every run's start (the bridge's push, the
  // primal's start) copies them again before they are read, so a renewed
  // record keeps the copies it brings until then.
  if (p->lb0.size() != p->lb.size()) p->lb0 = p->lb;
  if (p->ub0.size() != p->ub.size()) p->ub0 = p->ub;
  p->simhist.reset(64);
  p->simhist2.reset(64);
  for (int k = 0; k < 101; ++k) p->bhead[k] = p->btail[k] = -1;
  // The primal's own arrays: a record renewed over storage that no primal
  // step wrote since it was set holds them as they would be set here; any
  // other record has them set by the first primal step that asks for them
  // (most records are solved by the dual alone).
  p->primal_work_due = !(p->primal_work_set && p->rowmark.size() == static_cast<size_t>(m) &&
                         p->plist.size() == static_cast<size_t>(N));
}

void primal_own_work(pglp *p) {
  if (!p->primal_work_due) return;
  const int m = p->m, N = p->n + p->m;
  p->rowmark.assign(static_cast<size_t>(m), 'N');
  p->colflag.assign(static_cast<size_t>(N), 0);
  p->aq.assign(static_cast<size_t>(m + 1), 0.0);
  p->aqind.assign(static_cast<size_t>(m + 1), 0);
  p->rho.assign(static_cast<size_t>(m + 1), 0.0);
  p->rhoind.assign(static_cast<size_t>(m + 1), 0);
  p->alphar.assign(static_cast<size_t>(N), 0.0);
  p->alpharind.assign(static_cast<size_t>(N), 0);
  p->dwork.assign(static_cast<size_t>(N + m + 1), 0.0);
  p->iwork.assign(static_cast<size_t>(N + m + 1), 0);
  p->rcand_i.assign(static_cast<size_t>(m + 1), 0);
  p->rcand_r.assign(static_cast<size_t>(m + 1), 0.0);
  p->plist.assign(static_cast<size_t>(N), 0);
  p->pkey.assign(static_cast<size_t>(2 * N + 2), 0);
  p->pweight.assign(static_cast<size_t>(N), 1.0);
  p->pshiftrhs.assign(static_cast<size_t>(m + 1), 0.0);
  p->shiftamt.assign(static_cast<size_t>(N), 0.0);
  p->shiftflag.assign(static_cast<size_t>(N), 0);
  p->primal_work_set = true;
  p->primal_work_due = false;
}

// Tolerances, limits and switches from the model's simplex parameters, the
// LU engine and the vectors it works with; 0, 2001 or 2015.
int primal_take_settings(pglp *p, ZQmodel *model) {
  const int m = p->m;
  const SplexPam *sp = model->SplexPam_;
  if (sp) {
    const double feastol = run_solver_feastol(model);
    p->reps = p->reps0 = p->reps2 = feastol > 0 ? feastol : 1e-7;
    p->ceps = p->ceps0 = run_solver_opttol(model) > 0 ? run_solver_opttol(model) : 1e-7;
    p->repsmin = sp->lp_min_feastol;
    p->repsmax = sp->lp_max_feastol;
    p->cepsmin = sp->lp_min_opttol;
    p->cepsmax = sp->lp_max_opttol;
    p->pvteps = p->pvteps0 = sp->lp_piv_zerotol;
    p->pvtepsmin = sp->lp_min_pivtol;
    p->aijeps = sp->lp_aij_zerotol;
    p->bigM = sp->lp_bigm > 0 ? sp->lp_bigm : 1e6;
    p->bndinf = sp->lp_bndinf;
    p->lpinf = 1e30;
    p->pertfeastol = sp->solver_pert_feastol;
    p->ptval = sp->lp_pertfact > 0 ? sp->lp_pertfact : 0.999 * p->ceps;
    p->ilim = run_lp_itrlmt(model);
    p->prtfg = sp->lp_prtfg;
    p->pprice = run_splex_ppricing(model);
    p->ppartial = sp->lp_ppartial;
    p->dpswitch = sp->lp_dpswitch;
    p->hiuflag = sp->solver_iusol;
    p->refactfrq_p = sp->splex_refacfrq > 0 ? sp->splex_refacfrq : 200;
    p->luupdtype = sp->lu_update_type;
    p->ratrange = sp->lp_ratrange;
    int of = sp->lp_oprfree;
    p->oprfree = of;
    p->expand = (of & 0x2) != 0;
    p->pshiftok = (of & 0x4) != 0;
    p->pshiftfeas = (of & 0x8) != 0;
    p->halvereps = (of & 0x20) != 0;
    p->chkpivcn = (of & 0x100) != 0;
    p->rejpivcn = (of & 0x100) && (of & 0x200);
    p->degobj = (of & 0x1000) != 0;
    p->dynpvt = (of & 0x4000) != 0;
    p->cepsscal = (of & 0x10) != 0;
    p->dropcol = (sp->lp_umode & 0x1) != 0;
    p->umode = sp->lp_umode;
  }
  if (model->SolverPam_) p->tlim = run_solver_timlmt(model);
  if (p->repsmin <= 0) p->repsmin = 1e-9;
  if (p->cepsmin <= 0) p->cepsmin = 1e-9;
  if (p->pvtepsmin <= 0) p->pvtepsmin = 1e-10;
  p->refactfrq = p->refactfrq_p;
  p->refactmin = 50;
  p->lucore = LU_CORE_SLU;

  // A renewed record brings the vectors of the one it replaces: they are
  // given back as new ones.
  p->sv_in = lu_renew_svec(p->sv_in, m + 1);
  p->sv_out = lu_renew_svec(p->sv_out, m + 1);
  p->sv_col = lu_renew_svec(p->sv_col, m + 1);
  if (!p->sv_in || !p->sv_out || !p->sv_col) throw std::bad_alloc();
  p->svec_m1 = p->sv_col;
  if (m > 0) {
    int rc = ZQI_lu_create(p);
    if (rc) return rc == 2001 ? 2001 : 2015;
    p->lu_ready = 1;
    int rr = 0;
    if (ZQI_lu_get_ipar(p, 1000, &rr) == 0 && rr > 0) p->ratrange = p->ratrange0 = rr;
  }
  p->wfact = WFACT_INIT;
  return 0;
}

pglp *primal_lpini(ZQmodel *model, int *error) {
  int dummy = 0;
  if (!error) error = &dummy;
  *error = 0;
  if (!model) {
    *error = 2010;
    return nullptr;
  }
  const int m = model->ncons, n = model->nvars;
  if (m < 0 || n < 0 || (n > 0 && (!model->cost || !model->acol_beg || !model->lb || !model->ub)) ||
      (m > 0 && (!model->rhs || !model->contype))) {
    *error = 2009;
    return nullptr;
  }
  pglp *p = nullptr;
  try {
    p = new pglp();
    p->mdl = model;
    p->m = m;
    p->n = n;
    const int N = n + m;
    p->osense = model->objsense == -1 ? -1 : 1;
    p->objconst = model->objconst * p->osense;

    // Effective row types and logical bounds (a range turns the row into a
    // bounded logical).
    p->rtype.assign(static_cast<size_t>(m), 'L');
    p->rhs.assign(static_cast<size_t>(m), 0.0);
    p->cost.assign(static_cast<size_t>(N), 0.0);
    p->lb.assign(static_cast<size_t>(N), 0.0);
    p->ub.assign(static_cast<size_t>(N), 0.0);
    p->mirror.assign(static_cast<size_t>(n), 0);
    p->ctype.assign(static_cast<size_t>(n), 'C');
    std::vector<double> lcoef(static_cast<size_t>(m), 1.0);
    for (int i = 0; i < m; ++i) {
      char t = model->contype[i];
      if (t >= 'a' && t <= 'z') t = static_cast<char>(t - 'a' + 'A');
      double R = model->rng_val ? model->rng_val[i] : 0.0;
      double up = kInf;
      if (t == 'E' && R != 0.0) {
        t = R > 0 ? 'G' : 'L';
        up = std::fabs(R);
      } else if ((t == 'L' || t == 'G') && R != 0.0) {
        up = std::fabs(R);
      }
      p->rtype[i] = t;
      p->rhs[i] = model->rhs[i];
      double &l = p->lb[n + i], &u = p->ub[n + i];
      switch (t) {
        case 'G':
          lcoef[i] = -1.0;
          l = 0.0;
          u = up;
          break;
        case 'E':
          l = u = 0.0;
          break;
        case 'N':
          l = -kInf;
          u = kInf;
          break;
        default:
          p->rtype[i] = 'L';
          l = 0.0;
          u = up;
          break;
      }
    }

    // Columns: structurals (mirrored when only an upper bound exists), then
    // one logical per row.
    int nnz_all = 0;
    for (int j = 0; j < n; ++j)
      nnz_all += model->acol_len ? model->acol_len[j] : model->acol_beg[j + 1] - model->acol_beg[j];
    p->colbeg.assign(static_cast<size_t>(N + 1), 0);
    // Room for every entry and the logicals, written through locals and cut
    // to the entries kept at the end (no reallocation: the room is taken
    // once, at the size a reserve would give it).
    p->colind.resize(static_cast<size_t>(nnz_all + m));
    p->colval.resize(static_cast<size_t>(nnz_all + m));
    int *const colind = p->colind.data();
    double *const colval = p->colval.data();
    int *const colbeg = p->colbeg.data();
    int nz = 0;
    double maxoc = 0;
    for (int j = 0; j < n; ++j) {
      double l = model->lb[j], u = model->ub[j];
      if (l <= -kInf) l = -kInf;
      if (u >= kInf) u = kInf;
      double c = model->cost[j] * p->osense;
      double sgn = 1.0;
      if (l <= -kInf && u < kInf) {
        p->mirror[j] = 1;
        sgn = -1.0;
        double t = l;
        l = -u;
        u = -t;
        c = -c;
      }
      p->lb[j] = l;
      p->ub[j] = u;
      p->cost[j] = c;
      maxoc = std::max(maxoc, std::fabs(c));
      if (model->vartype && model->vartype[j]) p->ctype[j] = model->vartype[j];
      colbeg[j] = nz;
      const int len =
          model->acol_len ? model->acol_len[j] : model->acol_beg[j + 1] - model->acol_beg[j];
      const int *const arow = model->arow;
      const double *const acoef = model->acoef;
      for (int k = model->acol_beg[j], e = k + len; k < e; ++k) {
        const double a = acoef[k];
        const int r = arow[k];
        if (a == 0.0 || r < 0 || r >= m) continue;
        colind[nz] = r;
        colval[nz] = sgn * a;
        ++nz;
      }
    }
    p->nonz = nz;
    for (int i = 0; i < m; ++i) {
      colbeg[n + i] = nz;
      colind[nz] = i;
      colval[nz] = lcoef[i];
      ++nz;
    }
    colbeg[N] = nz;
    p->colind.resize(static_cast<size_t>(nz));
    p->colval.resize(static_cast<size_t>(nz));
    p->maxoc = maxoc;

    // Row-wise copy over all n+m variables.
    // The arrays in locals: the counts' stores could otherwise alias the
    // column starts, which every step would then load again.
    p->rowbeg.assign(static_cast<size_t>(m + 1), 0);
    int *const rowbeg = p->rowbeg.data();
    for (int k = 0; k < nz; ++k) rowbeg[colind[k] + 1]++;
    for (int i = 0; i < m; ++i) rowbeg[i + 1] += rowbeg[i];
    // Every entry is written by the pass below.
    p->rowcol.resize(static_cast<size_t>(nz));
    p->rowval.resize(static_cast<size_t>(nz));
    {
      std::vector<int> fill(p->rowbeg.begin(), p->rowbeg.end() - 1);
      int *const at = fill.data();
      int *const rowcol = p->rowcol.data();
      double *const rowval = p->rowval.data();
      for (int j = 0; j < N; ++j)
        for (int k = colbeg[j], e = colbeg[j + 1]; k < e; ++k) {
          const int pos = at[colind[k]]++;
          rowcol[pos] = j;
          rowval[pos] = colval[k];
        }
    }

    // LU view of the columns.
    p->cols.assign(static_cast<size_t>(N), lu_spcol{});
    for (int j = 0; j < N; ++j) {
      p->cols[j].len = p->colbeg[j + 1] - p->colbeg[j];
      p->cols[j].ind = p->colind.data() + p->colbeg[j];
      p->cols[j].val = p->colval.data() + p->colbeg[j];
    }
    p->col = p->cols.data();
    p->nnz = p->colbeg[N];

    primal_size_work(p);
    if (int rc = primal_take_settings(p, model)) {
      *error = rc;
      delete p;
      return nullptr;
    }
    // A record built here starts its own clock; one the bridge renews takes
    // the work record's start when it is pushed, before any run reads it.
    p->tstart = lt_get_realtime();
  } catch (const std::bad_alloc &) {
    delete p;
    *error = 2001;
    return nullptr;
  }
  return p;
}

// Nonbasic status of a variable that leaves the basis during a repair.
static int repair_status(const pglp *p, int j) {
  if (p->lb[j] <= -p->lpinf && p->ub[j] >= p->lpinf) return -3;
  if (p->lb[j] == p->ub[j]) return -4;
  if (p->lb[j] <= -p->lpinf) return -2;
  return -1;
}

int primal_refactor(pglp *p) { return primal_refactor_ex(p, 1); }

namespace {

double lu_threshold(pglp *p) {
  double t = 0;
  ZQI_lu_get_dpar(p, 1103, &t);
  return t;
}

int lu_candidates(pglp *p) {
  int c = 0;
  ZQI_lu_get_ipar(p, 1000, &c);
  return c;
}

// Whether the engine holds the factors a factorisation of the current
// heading would make now: the last factorisation succeeded on this heading
// with the present threshold and pivot search, no update followed, and the
// engine starts every factorisation from the pivot tolerance the last one
// ended with (mode bit 4 would adapt it to the old factors' condition
// first). A
// request to refactorise then finds nothing to do: a run that hands its
// basis to the other method on a fresh factorisation, whose start checks
// the conditioning and then factorises, or a second check on a basis just
// factorised, would otherwise factorise the same matrix two or three times.
bool factors_current(pglp *p) {
  if (p->fresh_head.empty() || p->lucore != LU_CORE_SLU || p->nobasis) return false;
  if (p->nupd != 0 || p->lu_pending || ZQI_lu_eta_size(p) != 0) return false;
  int mode = 0;
  if (ZQI_lu_get_ipar(p, 1007, &mode) != 0 || (mode & 4)) return false;
  return lu_threshold(p) == p->fresh_thr && lu_candidates(p) == p->fresh_cand &&
         p->fresh_head == p->head;
}

// What a successful factorisation leaves in the record.
void factorised(pglp *p) {
  p->fiter = 0;
  p->nupd = 0;
  p->nfactor += 1;
  p->lu_pending = 0;
  p->dualok = 0;
}

}  // namespace

int primal_refactor_ex(pglp *p, int repair) {
  if (p->m == 0) {
    p->fiter = 0;
    p->nfactor += 1;
    return 0;
  }
  p->rbas = p->head.data();
  if (factors_current(p)) {
    factorised(p);
    return 0;
  }
  for (int attempt = 0; attempt < 6; ++attempt) {
    int rc = ZQI_lu_fact(p);
    if (rc == 0 && ZQI_lu_get_rank(p) >= p->m) {
      factorised(p);
      p->fresh_head.assign(p->head.begin(), p->head.end());
      p->fresh_thr = lu_threshold(p);
      p->fresh_cand = lu_candidates(p);
      return 0;
    }
    p->fresh_head.clear();
    if (rc == 2001 || rc == 2) return 2;
    if (!repair) return 1;
    // Singular: put the logicals of the uncovered rows in the deficient
    // positions.
    int cnt = 0;
    ZQI_lu_sing_num(p, &cnt);
    if (cnt <= 0) return 3;
    std::vector<int> rows, poss;
    for (int k = 0; k < cnt; ++k) {
      int r = -1, c = -1;
      ZQI_lu_sing_idx(p, &r, &c, k);
      if (r >= 0) rows.push_back(r);
      if (c >= 0) poss.push_back(c);
    }
    size_t pairs = std::min(rows.size(), poss.size());
    if (pairs == 0) return 3;
    for (size_t k = 0; k < pairs; ++k) {
      int pos = poss[k], r = rows[k];
      int out = p->head[pos];
      int in = p->n + r;
      if (p->cbas[in] >= 0) continue;
      p->cbas[out] = repair_status(p, out);
      p->head[pos] = in;
      p->cbas[in] = pos;
    }
    if (p->prtfg)
      ZQlogmod(p->mdl, 1, "\n%c%6d %8.0f : singular basis repaired with %d logicals", p->logch,
               p->nfactor, p->iter, static_cast<int>(pairs));
  }
  return 3;
}

void primal_ftran_dense(pglp *p, const double *in, double *out) {
  load_dense(p->sv_in, p->m, in);
  primal_ftran_loaded(p, out);
}

void primal_btran_dense(pglp *p, const double *in, double *out) {
  load_dense(p->sv_in, p->m, in);
  primal_btran_loaded(p, out);
}

double *primal_dense_input(pglp *p) {
  p->sv_in->nnz = -1;
  return p->sv_in->val;
}

void primal_ftran_loaded(pglp *p, double *out) {
  const int m = p->m;
  ZQI_lu_ftran(p, p->sv_in, p->sv_out, 0);
  // A dense result writes every position; a packed one only its entries.
  if (p->sv_out->nnz >= 0) std::fill(out, out + m, 0.0);
  result_to_dense(p->sv_out, m, out);
}

void primal_btran_loaded(pglp *p, double *out) {
  const int m = p->m;
  ZQI_lu_btran(p, p->sv_in, p->sv_out);
  if (p->sv_out->nnz >= 0) std::fill(out, out + m, 0.0);
  result_to_dense(p->sv_out, m, out);
}
