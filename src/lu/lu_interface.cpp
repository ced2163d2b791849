// LU interface: forwards every factorisation request of a simplex work record
// to the engine of its mode, copies the model's LU parameters into the engine,
// keeps the condition figures after each factorisation, times the calls and
// writes factor dumps.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "lu/clu.h"
#include "lu/glu.h"
#include "lu/lu.h"
#include "lu/xlu.h"

namespace {

// ZQI_lu_sparsify treats entries up to this magnitude (2^-52, the spacing of doubles at 1.0) as
// zero. The comparison is absolute, so it does not follow the scale of the vector.
constexpr double kTiny = 2.220446049250313e-16;

// Sparse-vs-dense thresholds of the FTRAN and BTRAN results.
inline double ftran_ratio(const glp_lu *g) { return g->lupar.spvtol_ftran; }
inline double btran_ratio(const glp_lu *g) { return g->lupar.spvtol_btran; }

// Bit 0 of proflevel, a callback and a model are all required, because the model is the callback's
// first argument.
inline bool timing(const glp_lu *g) { return (g->proflevel & 1) && g->lusrv.prof && g->model; }
inline void prof_open(glp_lu *g, const char *region) {
  if (timing(g)) g->lusrv.prof(g->model, region, 1);
}
inline void prof_close(glp_lu *g, const char *region) {
  if (timing(g)) g->lusrv.prof(g->model, region, 0);
}

// A negative nnz marks a dense vector, so an empty list (nnz 0) counts as sparse. The counters are
// written through a const pointer; the callers here pass svec objects they hold as non-const.
inline void count_result(const svec *v) {
  svec *w = const_cast<svec *>(v);
  if (w->nnz < 0) {
    w->ndense += 1;
  } else {
    w->nsparse += 1;
  }
}

// Gives ZQI_lu_datacol the signature slu_create_from expects. `owner` is the glp_lu passed at
// creation, and the last argument is ignored.
int slu_colfn(void *owner, int col, int **ind, double **val, const int *) {
  return ZQI_lu_datacol(static_cast<glp_lu *>(owner), col, ind, val);
}

void slu_logfn(slu *s, const char *text, void *owner) {
  ZQI_lback_slu(s, text, static_cast<glp_lu *>(owner));
}

int set_ipar_any(glp_lu *g, int id, int v) { return ZQI_lu_set_ipar(g, id, v); }

// glu: copies the right-hand side into the adapter's vectors, solves, and
// copies back dense, thinning sparse right-hand sides again.
void glu_solve(glp_lu *g, svec *rhs, svec *result, int kind, int keep, double ratio) {
  glu *a = g->glu;
  int m = g->m;
  prof_open(g, "f_lu_mull");
  // All m slots of val and ind are copied whatever nnz says, so both arrays of rhs must be
  // readable over m entries even when the vector is dense.
  a->in.nnz = rhs->nnz;
  std::memcpy(a->in.val, rhs->val, sizeof(double) * m);
  std::memcpy(a->in.ind, rhs->ind, sizeof(int) * m);
  prof_close(g, "f_lu_mull");
  if (kind == 0) {
    glu_ftran(a, &a->in, &a->out, keep);
  } else {
    glu_btran(a, &a->in, &a->out);
  }
  prof_open(g, "f_lu_mull");
  // Only the values come back from the adapter, so the result is first marked dense with nnz -1.
  // ZQI_lu_sparsify then rebuilds ind from the values if the right-hand side was listed and the
  // result is thin enough; a dense right-hand side skips that scan.
  std::memcpy(result->val, a->out.val, sizeof(double) * m);
  result->nnz = -1;
  if (rhs->nnz >= 0) ZQI_lu_sparsify(m, result, ratio);
  prof_close(g, "f_lu_mull");
}

}  // namespace

// Hands out pointers into the column table itself, not copies: the caller must not free them, and
// j is not range-checked.
int ZQI_lu_datacol(glp_lu *glp, int j, int **ind, double **val) {
  const lu_spcol &c = glp->col[j];
  *ind = c.ind;
  *val = c.val;
  return c.len;
}

void ZQI_lback_slu(slu *, const char *text, glp_lu *glp) {
  if (glp && glp->model && glp->lusrv.log) glp->lusrv.log(glp->model, text);
}

namespace {

// The log-sum estimate still due, taken from the factors while they are the
// factorisation's own (before an update or anything else changes them).
void take_due_cond4(glp_lu *glp) {
  // The estimate is computed through the current engine, so each function that replaces, resizes,
  // updates or deletes the factors calls this first. With nothing due it costs one test, and
  // clearing the flag prevents a second computation.
  if (!glp->cond4_due) return;
  glp->cond4est = ZQI_lu_get_condest(glp, 4);
  glp->cond4_due = 0;
}

}  // namespace

int ZQI_lu_create(glp_lu *glp) {
  // The due estimate is read through the engine pointer that the switch below overwrites, so it
  // has to come first.
  take_due_cond4(glp);
  int rc = 2029;
  switch (glp->lucore) {
    case LU_CORE_CLU: {
      int code = 0;
      glp->clu = clu_create(glp->col, glp->m, glp->n, glp->nnz, glp->palloc, glp->refactfrq, &code);
      rc = code;
      // A null engine with code 0 becomes 2001, so a missing engine is never reported as success.
      if (!glp->clu && code == 0) rc = 2001;
      break;
    }
    case LU_CORE_GLU: {
      int code = 0;
      glp->glu = glu_create(glp, &code);
      // As for CLU, a null engine without a code gets an error of its own, here 2015; in the other
      // cases rc ends up as the code glu_create set.
      if (!glp->glu && code == 0)
        rc = 2015;
      else
        rc = glp->glu ? code : (code ? code : 2029);
      break;
    }
    case LU_CORE_SLU: {
      int code = 0;
      glp->slu = slu_create_from(glp->m, glp, slu_colfn, glp->slu_donor, &code);
      // The donor is offered to one creation only: the pointer is cleared whether or not that
      // creation succeeded, so a later create cannot pass it again. Code 2 leaves at once with
      // 2001, before the log callback and parameters are set.
      glp->slu_donor = nullptr;
      if (code == 2) return 2001;
      if (code == 0) rc = 0;
      slu_set_logback(glp->slu, slu_logfn, glp);
      break;
    }
    case LU_CORE_XLU:
      break;
    default:
      return 2029;
  }
  // Without a model the parameters are not copied, and the engine keeps the settings it was
  // created with.
  if (!glp->model) return rc;
  const glp_lu_params &p = glp->lupar;
  int pl = p.print_level;
  int pf = p.lp_prtfg & 0x8000;
  // ZQI_lu_set_ipar forwards to SLU and GLU only, so for CLU these integer settings have no
  // effect, while the double settings further down do reach it.
  set_ipar_any(glp, 1000, p.num_candits);
  set_ipar_any(glp, 1001, p.max_updates);
  // The larger of print_level and the 0x8000 bit of lp_prtfg. With print_level 2 the engine gets 2
  // when the bit is clear and 32768 when it is set; a negative print_level becomes 0.
  set_ipar_any(glp, 1002, pl > pf ? pl : pf);
  set_ipar_any(glp, 1003, p.update_type);
  set_ipar_any(glp, 1007, p.lu_mode);
  // Id 1007 receives the whole lu_mode, 1004 only its lowest bit: lu_mode 3 gives 3 and 1. The
  // same bit decides below whether the engine is handed svec_m1.
  set_ipar_any(glp, 1004, p.lu_mode & 1);
  set_ipar_any(glp, 1001, p.max_updates);
  set_ipar_any(glp, 1008, (p.profiler_level & 0x100) ? 1 : 0);
  ZQI_lu_set_dpar(glp, 1100, p.eps_diag);
  ZQI_lu_set_dpar(glp, 1101, p.eps_nonz);
  ZQI_lu_set_dpar(glp, 1102, p.eps_pivabs);
  ZQI_lu_set_dpar(glp, 1103, glp->mkweps);
  ZQI_lu_set_dpar(glp, 1104, p.ini_rcond);
  ZQI_lu_set_dpar(glp, 1105, p.spvtol_update);
  ZQI_lu_set_dpar(glp, 1106, p.spvtol_ftran);
  ZQI_lu_set_dpar(glp, 1107, p.spvtol_btran);
  // Passes the vector itself, by pointer. Only SLU takes it; in the other modes ZQI_lu_set_vinfo
  // returns 0 without doing anything.
  if (p.lu_mode & 1) ZQI_lu_set_vinfo(glp, 3202, glp->svec_m1);
  return rc;
}

void ZQI_lu_delete(glp_lu *glp) {
  // The factors are gone after the switch, so this is the last moment at which the estimate can be
  // computed.
  take_due_cond4(glp);
  switch (glp->lucore) {
    case LU_CORE_CLU:
      clu_delete(&glp->clu);
      break;
    case LU_CORE_SLU:
      slu_delete(&glp->slu);
      break;
    case LU_CORE_GLU:
      glu_delete(&glp->glu);
      glp->glu = nullptr;
      break;
    default:
      break;
  }
}

// Only SLU can change dimension in place; the other known modes answer 2029. A null record counts
// as nothing to do and returns 0. glp->m is not changed here.
int ZQI_lu_redim(glp_lu *glp, int newdim) {
  if (!glp) return 0;
  take_due_cond4(glp);
  switch (glp->lucore) {
    case LU_CORE_SLU:
      return slu_redim(glp->slu, newdim);
    case LU_CORE_CLU:
    case LU_CORE_GLU:
    case LU_CORE_XLU:
      return 2029;
    default:
      return 0;
  }
}

int ZQI_lu_fact(glp_lu *glp) {
  // A factorisation that fails leaves the estimate of the one before.
  take_due_cond4(glp);
  prof_open(glp, "f_ZQI_lufactor");
  int rc = 0;
  switch (glp->lucore) {
    case LU_CORE_CLU:
      // CLU works from its own copies of these two settings, so they are refreshed before each
      // factorisation; a change made in glp takes effect at the next one.
      glp->clu->ratrange = glp->ratrange;
      glp->clu->droptol = glp->aijeps;
      rc = clu_fact(glp->clu, glp->col, glp->rbas);
      break;
    case LU_CORE_GLU:
      rc = glu_fact(glp->glu, glp);
      break;
    case LU_CORE_SLU: {
      // Both figures stay 0 when there is no model or no quickback, and the engine is then given
      // zeros rather than values from an earlier call.
      int it = 0, lp = 0;
      if (glp->model && glp->lusrv.quickback) {
        glp->lusrv.quickback(glp->model, 11703, &it);
        glp->lusrv.quickback(glp->model, 11706, &lp);
      }
      slu_set_iinfo(glp->slu, 3001, it);
      slu_set_iinfo(glp->slu, 3002, lp);
      int unused = 0;
      slu_get_iinfo(glp->slu, 3006, &unused);
      // The columns are read straight from the table slu_colfn answers from.
      slu_set_column_table(glp->slu, glp->col);
      rc = slu_do_factor(glp->slu, glp->rbas);
      break;
    }
    default:
      rc = 2029;
      break;
  }
  // On failure cond2est, rcond and mkweps keep the figures of the last successful factorisation,
  // and cond4_due is already 0, so nothing will later be computed from the failed factors.
  if (rc != 0) return rc;
  glp->cond2est = ZQI_lu_get_condest(glp, 2);
  // The log-sum estimate costs a logarithm per row and is read rarely: it
  // is taken when read (ZQI_lu_cond4est).
  glp->cond4_due = glp->cond4_read;
  glp->rcond = ZQI_lu_get_rcond(glp);
  // Seeded with the current value because a getter may return 0 without writing, as the default
  // branch of ZQI_lu_get_dpar does; mkweps is then simply assigned to itself.
  double piv = glp->mkweps;
  if (ZQI_lu_get_dpar(glp, 1103, &piv) == 0) glp->mkweps = piv;
  prof_close(glp, "f_ZQI_lufactor");
  // The null path selects the default name. The result is ignored, so a dump that cannot be
  // written does not turn a good factorisation into a failure.
  if (glp->prtfg_b25) ZQI_lu_dump(glp, nullptr);
  return 0;
}

// Tries to go on with the factors SLU already holds instead of factorising. Returns 0 when they
// were kept and the figures refreshed, 1 when the caller still has to call ZQI_lu_fact. It refuses
// when dumps are switched on, since this path writes none.
int ZQI_lu_keep_factors(glp_lu *glp) {
  if (glp->lucore != LU_CORE_SLU || !glp->slu || glp->prtfg_b25) return 1;
  int it = 0, lp = 0;
  if (glp->model && glp->lusrv.quickback) {
    glp->lusrv.quickback(glp->model, 11703, &it);
    glp->lusrv.quickback(glp->model, 11706, &lp);
  }
  // The engine decides whether its factors fit rbas. The iteration of settings below comes after
  // that answer, so a refusal returns before this function has set anything in the engine.
  if (slu_keep_factors(glp->slu, glp->rbas) != 0) return 1;
  slu_set_iinfo(glp->slu, 3001, it);
  slu_set_iinfo(glp->slu, 3002, lp);
  slu_set_column_table(glp->slu, glp->col);
  // What ZQI_lu_fact leaves: the estimate still due is taken from these
  // same factors first, then the figures are read from them again.
  take_due_cond4(glp);
  glp->cond2est = ZQI_lu_get_condest(glp, 2);
  glp->cond4_due = glp->cond4_read;
  glp->rcond = ZQI_lu_get_rcond(glp);
  double piv = glp->mkweps;
  if (ZQI_lu_get_dpar(glp, 1103, &piv) == 0) glp->mkweps = piv;
  return 0;
}

int ZQI_lu_tpos(glp_lu *glp) { return glp->lucore == LU_CORE_CLU ? clu_tpos(glp->clu) : 0; }

int ZQI_lu_stat(glp_lu *glp) {
  switch (glp->lucore) {
    case LU_CORE_CLU:
      return clu_get_lu_stat(glp->clu);
    case LU_CORE_SLU:
      return slu_get_lu_stat(glp->slu);
    case LU_CORE_GLU:
      return glu_get_lu_stat(glp->glu);
    case LU_CORE_XLU:
      return xlu_get_lu_stat(glp->xlu);
    default:
      return 5;
  }
}

int ZQI_lu_get_rank(glp_lu *glp) {
  switch (glp->lucore) {
    case LU_CORE_CLU:
      return glp->m;
    case LU_CORE_SLU:
      return slu_get_rank(glp->slu);
    case LU_CORE_GLU: {
      // A rank of 0 from GLU is read as full rank: with m = 50, an answer of 0 is reported as 50
      // and an answer of 47 as 47.
      int r = glu_get_rank(glp->glu);
      return r == 0 ? glp->m : r;
    }
    case LU_CORE_XLU:
      return xlu_get_rank(glp->xlu);
    default:
      return 0;
  }
}

int ZQI_lu_sing_num(glp_lu *glp, int *count) {
  *count = 0;
  // Only SLU is asked. In the other modes the count stays 0 and the call still succeeds, so 0 does
  // not prove the basis regular there.
  if (glp->lucore == LU_CORE_SLU) return slu_get_singular_cnt(glp->slu, count);
  return 0;
}

int ZQI_lu_sing_idx(glp_lu *glp, int *row, int *col, int k) {
  // Preset so that a caller reads -1 when the mode has no such list (2009). Either pointer may be
  // null as far as this function is concerned.
  if (row) *row = -1;
  if (col) *col = -1;
  // The two engines take their outputs in opposite order: column first for SLU, row first for GLU.
  if (glp->lucore == LU_CORE_SLU) return slu_get_singular_idx(glp->slu, col, row, k);
  if (glp->lucore == LU_CORE_GLU) return glu_get_singular_idx(glp->glu, row, col, k);
  return 2009;
}

int ZQI_lu_ftran(glp_lu *glp, svec *rhs, svec *result, int keep) {
  prof_open(glp, "f_ftran");
  switch (glp->lucore) {
    case LU_CORE_CLU:
      // CLU carries its own copy of nobasis, refreshed before each solve so that a change in glp
      // reaches it.
      glp->clu->nobasis = glp->nobasis;
      clu_do_ftran(glp->clu, rhs, result);
      break;
    case LU_CORE_SLU:
      // The choice rests on the running average, not on this right-hand side. With m = 1000 and a
      // ratio of 0.1 the limit is 100: an average of 40 takes the ss routine, one of 150 the sd
      // routine. luupdtype 0 forces ss.
      if (glp->m * ftran_ratio(glp) > glp->avgftnz || glp->luupdtype == 0) {
        slu_do_ftran_ss(glp->slu, rhs, result, keep);
      } else {
        slu_do_ftran_sd(glp->slu, rhs, result, keep);
      }
      break;
    case LU_CORE_GLU:
      glu_solve(glp, rhs, result, 0, keep, ftran_ratio(glp));
      break;
    default:
      break;
  }
  count_result(result);
  prof_close(glp, "f_ftran");
  return 0;
}

int ZQI_lu_ftran2(glp_lu *glp, svec *rhs1, svec *result1, svec *rhs2, svec *result2, int keep) {
  prof_open(glp, "f_ftran");
  switch (glp->lucore) {
    case LU_CORE_CLU:
      glp->clu->nobasis = glp->nobasis;
      clu_do_ftran(glp->clu, rhs1, result1);
      clu_do_ftran(glp->clu, rhs2, result2);
      break;
    case LU_CORE_SLU:
      // The route ZQI_lu_ftran takes, so each result is what it would give.
      if (glp->m * ftran_ratio(glp) > glp->avgftnz || glp->luupdtype == 0) {
        slu_do_ftran_ssss(glp->slu, rhs1, result1, rhs2, result2, keep);
      } else {
        slu_do_ftran_sd(glp->slu, rhs1, result1, keep);
        // `keep` applies to the first right-hand side alone, so the second solve is given 0; the
        // GLU branch does the same.
        slu_do_ftran_sd(glp->slu, rhs2, result2, 0);
      }
      break;
    case LU_CORE_GLU:
      glu_solve(glp, rhs1, result1, 0, keep, ftran_ratio(glp));
      glu_solve(glp, rhs2, result2, 0, 0, ftran_ratio(glp));
      break;
    default:
      break;
  }
  count_result(result1);
  count_result(result2);
  prof_close(glp, "f_ftran");
  return 0;
}

int ZQI_lu_btran(glp_lu *glp, svec *rhs, svec *result) {
  prof_open(glp, "f_btran");
  switch (glp->lucore) {
    case LU_CORE_CLU:
      glp->clu->nobasis = glp->nobasis;
      clu_do_btran(glp->clu, rhs, result);
      break;
    case LU_CORE_SLU:
      // The same test as in FTRAN with the BTRAN ratio and average, except that a result with
      // spflag set also forces the ss routine.
      if (glp->m * btran_ratio(glp) > glp->avgbtnz || result->spflag || glp->luupdtype == 0) {
        slu_do_btran_ss(glp->slu, rhs, result);
      } else {
        slu_do_btran_sd(glp->slu, rhs, result);
      }
      break;
    case LU_CORE_GLU:
      glu_solve(glp, rhs, result, 1, 0, btran_ratio(glp));
      break;
    default:
      break;
  }
  count_result(result);
  prof_close(glp, "f_btran");
  return 0;
}

int ZQI_lu_ftran_take(glp_lu *glp, svec *rhs, svec *result, int keep, double *dst, int *dind,
                      bool dst_clear) {
  // The route ZQI_lu_ftran takes, for a listed right-hand side; anything
  // else is left to the caller.
  if (glp->lucore != LU_CORE_SLU || rhs->nnz < 0) return -1;
  // The exact negation of the test in ZQI_lu_ftran. The two must change together, or this function
  // would take a route the plain call does not.
  if (!(glp->m * ftran_ratio(glp) > glp->avgftnz || glp->luupdtype == 0)) return -1;
  if (keep && !slu_ftran_take_keeps(glp->slu)) return -1;
  prof_open(glp, "f_ftran");
  const int cnt = slu_do_ftran_ss_take(glp->slu, rhs, result, keep, dst, dind, dst_clear);
  count_result(result);
  prof_close(glp, "f_ftran");
  return cnt;
}

int ZQI_lu_ftran2_take(glp_lu *glp, svec *rhs1, svec *result1, svec *rhs2, svec *result2, int keep,
                       double *dst2, int *dind2, double *dst1, int *dind1) {
  // The route ZQI_lu_ftran2 takes when both right-hand sides have entries.
  if (glp->lucore != LU_CORE_SLU || rhs1->nnz <= 0 || rhs2->nnz <= 0) return -1;
  if (!(glp->m * ftran_ratio(glp) > glp->avgftnz || glp->luupdtype == 0)) return -1;
  // dst1 is optional. When it is given, the first result is taken too, which requires both `keep`
  // and the engine's consent; when it is null, `keep` is passed on without this check.
  if (dst1 && !(keep && slu_ftran_take_keeps(glp->slu))) return -1;
  prof_open(glp, "f_ftran");
  const int cnt = slu_do_ftran_ssss_take(glp->slu, rhs1, result1, rhs2, result2, keep, dst2, dind2,
                                         dst1, dind1);
  count_result(result1);
  count_result(result2);
  prof_close(glp, "f_ftran");
  return cnt;
}

int ZQI_lu_btran_take(glp_lu *glp, svec *rhs, svec *result, double *dst, int *dind, int top,
                      bool dst_clear) {
  // The route ZQI_lu_btran takes, for a listed right-hand side into a
  // result that keeps no sparse form; anything else is left to the caller.
  if (glp->lucore != LU_CORE_SLU || rhs->nnz < 0 || result->spflag || result->xval) return -1;
  if (!(glp->m * btran_ratio(glp) > glp->avgbtnz || glp->luupdtype == 0)) return -1;
  prof_open(glp, "f_btran");
  // `top` goes in as the caller's value and comes back as the engine's; the caller must continue
  // from the returned one.
  top = slu_do_btran_ss_take(glp->slu, rhs, result, dst, dind, top, dst_clear);
  count_result(result);
  prof_close(glp, "f_btran");
  return top;
}

// Turns a dense vector into a listed one in place if it is thin enough, and otherwise leaves it as
// it is, nnz included. Returns 0 in either case, so the outcome shows only in nnz.
int ZQI_lu_sparsify(int n, svec *vec, double ratio) {
  int cnt = 0;
  for (int i = 0; i < n; ++i)
    if (std::fabs(vec->val[i]) > kTiny) ++cnt;
  if (n <= 0) return 0;
  // With n = 5, ratio 0.5 and values 0, 3, 0, 0, 4, cnt is 2 and 2.5 > 2 holds: val starts 3, 4,
  // ind 1, 4 and nnz is 2. A third nonzero would leave the vector dense.
  if (n * ratio > cnt) {
    int k = 0;
    for (int i = 0; i < n; ++i) {
      double v = vec->val[i];
      if (std::fabs(v) > kTiny) {
        // k never exceeds i, so packing forward overwrites only values already read. Slots from
        // nnz on keep old values and have no meaning in the listed form.
        vec->val[k] = v;
        vec->ind[k] = i;
        ++k;
      }
    }
    vec->nnz = cnt;
  }
  return 0;
}

int ZQI_lu_update(glp_lu *glp) {
  // The update changes the factors the due estimate belongs to, so it is taken first.
  take_due_cond4(glp);
  switch (glp->lucore) {
    case LU_CORE_CLU:
      return clu_update(glp->clu, glp->pivdir, glp->svec_m1, glp->pivi, glp->pivnz, glp->pivcoe);
    case LU_CORE_SLU:
      // slu_update receives only the pivot index, so the pivot value and direction must be stored
      // in the engine beforehand; CLU gets them as arguments.
      slu_set_dinfo(glp->slu, 3101, glp->pivcoe);
      slu_set_iinfo(glp->slu, 3003, glp->pivdir);
      return slu_update(glp->slu, glp->pivi);
    case LU_CORE_GLU:
      return glu_update(glp->glu, glp->pivi);
    default:
      return 2029;
  }
}

int ZQI_lu_get_wfact(glp_lu *glp) {
  switch (glp->lucore) {
    case LU_CORE_CLU:
      return clu_get_wfact(glp->clu, glp->refactfrq, glp->refactmin);
    case LU_CORE_SLU:
      return slu_get_wfact(glp->slu, glp->refactfrq, glp->refactmin);
    default:
      return 0;
  }
}

int ZQI_lu_eta_size(glp_lu *glp) {
  switch (glp->lucore) {
    case LU_CORE_CLU:
      return clu_eta_size(glp->clu);
    case LU_CORE_SLU:
      return slu_eta_size(glp->slu);
    case LU_CORE_GLU: {
      int a = glu_eta_size(glp->glu);
      // Reports the larger of the engine's figure and the update count: 3 from the engine with
      // nupd 5 gives 5.
      return a > glp->nupd ? a : glp->nupd;
    }
    default:
      return 0;
  }
}

void ZQI_lu_reset_lusp(glp_lu *glp) {
  if (glp->lucore == LU_CORE_CLU) clu_reset_lusp(glp->clu);
}

void ZQI_lu_eta_roll(glp_lu *glp, int k) {
  if (glp->lucore == LU_CORE_CLU) clu_eta_roll(glp->clu, k);
}

int ZQI_lu_set_ipar(glp_lu *glp, int id, int value) {
  switch (glp->lucore) {
    case LU_CORE_SLU:
      return slu_set_ipar(glp->slu, id, value);
    case LU_CORE_GLU:
      return glu_set_ipar(glp->glu, id, value);
    default:
      return 0;
  }
}

// In modes other than SLU and GLU this returns 0 without writing *value, so the caller should
// initialise it.
int ZQI_lu_get_ipar(glp_lu *glp, int id, int *value) {
  switch (glp->lucore) {
    case LU_CORE_SLU:
      return slu_get_ipar(glp->slu, id, value);
    case LU_CORE_GLU:
      return glu_get_ipar(glp->glu, id, value);
    default:
      return 0;
  }
}

int ZQI_lu_set_dpar(glp_lu *glp, int id, double value) {
  int rc = 0;
  switch (glp->lucore) {
    case LU_CORE_CLU:
      rc = clu_set_dpar(glp->clu, id, value);
      break;
    case LU_CORE_SLU:
      rc = slu_set_dpar(glp->slu, id, value);
      break;
    case LU_CORE_GLU:
      rc = glu_set_dpar(glp->glu, id, value);
      break;
    default:
      break;
  }
  // glp keeps a copy of this one parameter, set in every mode and whatever rc says; ZQI_lu_create
  // passes it to a new engine.
  if (id == 1103) glp->mkweps = value;
  return rc;
}

int ZQI_lu_get_dpar(glp_lu *glp, int id, double *value) {
  switch (glp->lucore) {
    case LU_CORE_CLU:
      return clu_get_dpar(glp->clu, id, value);
    case LU_CORE_SLU:
      return slu_get_dpar(glp->slu, id, value);
    case LU_CORE_GLU:
      return glu_get_dpar(glp->glu, id, value);
    default:
      return 0;
  }
}

int ZQI_lu_set_vinfo(glp_lu *glp, int id, svec *vec) {
  if (glp->lucore == LU_CORE_SLU) return slu_set_vinfo(glp->slu, id, vec);
  return 0;
}

int ZQI_lu_get_iinfo(glp_lu *glp, int id, int *value) {
  if (id < 21500 || id > 21503) return 2009;
  // Maps the public ids 21500 to 21503 onto the engine ids 3004 to 3007, for example 21502 to
  // 3006.
  int eid = 3004 + (id - 21500);
  switch (glp->lucore) {
    case LU_CORE_CLU:
      return clu_get_iinfo(glp->clu, eid, value);
    case LU_CORE_SLU:
      return slu_get_iinfo(glp->slu, eid, value);
    case LU_CORE_GLU:
      return glu_get_iinfo(glp->glu, eid, value);
    default:
      return 0;
  }
}

int ZQI_lu_get_dinfo(glp_lu *glp, int id, double *value) {
  // These ids go to the engine unchanged. Only SLU answers them: CLU and GLU give -1, and the
  // remaining modes return 0 without writing *value.
  if (id < 3101 || id > 3105) return 2009;
  switch (glp->lucore) {
    case LU_CORE_CLU:
      return -1;
    case LU_CORE_SLU:
      return slu_get_dinfo(glp->slu, id, value);
    case LU_CORE_GLU:
      return -1;
    default:
      return 0;
  }
}

// Any kind other than 1 or 2 selects the log-sum estimate. CLU has no estimate here and reports
// 1.0.
double ZQI_lu_get_condest(glp_lu *glp, int kind) {
  switch (glp->lucore) {
    case LU_CORE_SLU:
      return kind == 1   ? slu_get_condest1(glp->slu)
             : kind == 2 ? slu_get_condest2(glp->slu)
                         : slu_get_condest4(glp->slu);
    case LU_CORE_GLU:
      return kind == 1   ? glu_get_condest1(glp->glu)
             : kind == 2 ? glu_get_condest2(glp->glu)
                         : glu_get_condest4(glp->glu);
    default:
      return 1.0;
  }
}

// Read the estimate through this function: while cond4_due is set, the field still holds the
// figure of an earlier factorisation.
double ZQI_lu_cond4est(glp_lu *glp) {
  take_due_cond4(glp);
  return glp->cond4est;
}

void ZQI_lu_hand_cond4est(glp_lu *to, glp_lu *from) {
  to->cond4est = from->cond4est;
  // An estimate still due moves along with the factors, and will be computed from the engine of
  // `to`, which must hold them by then. If `to` does not read the estimate, the debt is dropped.
  to->cond4_due = to->cond4_read ? from->cond4_due : 0;
  // `from` no longer holds the factors: its own figure is not read again
  // before factors of its own replace it.
  from->cond4_due = 0;
}

double ZQI_lu_get_rcond(glp_lu *glp) {
  switch (glp->lucore) {
    case LU_CORE_SLU:
      return slu_get_rcond(glp->slu);
    case LU_CORE_GLU:
      return glu_get_rcond(glp->glu);
    case LU_CORE_CLU:
      return clu_get_rcond(glp->clu);
    default:
      return 1.0;
  }
}

int ZQI_lu_npcand(glp_lu *glp) {
  switch (glp->lucore) {
    case LU_CORE_CLU:
      return clu_get_npcand(glp->clu);
    case LU_CORE_SLU:
      return slu_get_npcand(glp->slu);
    case LU_CORE_GLU:
      return glu_get_npcand(glp->glu);
    default:
      return 10;
  }
}

// GLU falls into the default here and in the three counters below, so its 0 means not reported
// rather than no entries.
int ZQI_lu_num_lnonz(glp_lu *glp) {
  switch (glp->lucore) {
    case LU_CORE_CLU:
      return clu_num_lnonz(glp->clu);
    case LU_CORE_SLU:
      return slu_num_lnonz(glp->slu);
    default:
      return 0;
  }
}

int ZQI_lu_num_unonz(glp_lu *glp) {
  switch (glp->lucore) {
    case LU_CORE_CLU:
      return clu_num_unonz(glp->clu);
    case LU_CORE_SLU:
      return slu_num_unonz(glp->slu);
    default:
      return 0;
  }
}

int ZQI_lu_num_pnonz(glp_lu *glp) {
  switch (glp->lucore) {
    case LU_CORE_CLU:
      return clu_num_pnonz(glp->clu);
    case LU_CORE_SLU:
      return slu_num_pnonz(glp->slu);
    default:
      return 0;
  }
}

int ZQI_lu_num_spsize(glp_lu *glp) {
  switch (glp->lucore) {
    case LU_CORE_CLU:
      return clu_num_spsize(glp->clu);
    case LU_CORE_SLU:
      return slu_num_spsize(glp->slu, nullptr);
    default:
      return 0;
  }
}

int ZQI_lu_lusp_len(glp_lu *glp) {
  if (!glp) return 0;
  switch (glp->lucore) {
    case LU_CORE_CLU:
      return clu_lusp_len(glp->clu);
    case LU_CORE_SLU:
      return slu_lusp_len(glp->slu);
    default:
      return 0;
  }
}

// Null in every mode but SLU, while ZQI_lu_num_profiled gives 19 regardless; test the pointer
// before running over that many entries.
slu_prof_entry *ZQI_lu_profiles(glp_lu *glp) {
  return glp->lucore == LU_CORE_SLU ? slu_profiles(glp->slu) : nullptr;
}

int ZQI_lu_num_profiled(glp_lu *) { return 19; }

void ZQI_lu_disp_params(glp_lu *glp) {
  if (glp->lucore == LU_CORE_SLU) slu_disp_params(glp->slu);
}

int ZQI_lu_map_stat() { return 0; }

// Builds the default dump name into the caller's buffer: the base name of the
// model's file (or of its parent's) with the engine's extension under "lu/",
// or "./lu/temp.lu.MxN.K". Every write is bounded by the buffer size.
int ZQI_lu_dump_name(glp_lu *glp, char *buf, int size) {
  if (!buf || size <= 0) return -1;
  const char *name = glp->file_name, *dir = glp->file_dir;
  // Name and directory are replaced together, so the parent's file name is never joined to this
  // model's directory.
  if (!name || !*name) {
    name = glp->parent_file_name;
    dir = glp->parent_file_dir;
  }
  int w;
  if (name && *name) {
    const char *ext = glp->lucore == LU_CORE_CLU   ? ".clu"
                      : glp->lucore == LU_CORE_SLU ? ".slu"
                                                   : ".xlu";
    // The slash is searched before the dot, so a dot in a directory name cannot cut the stem.
    // "a.b/model.mps" gives the stem "model"; with SLU, no directory, m = 50, n = 80 and nfact 3
    // the result is "./lu/model.slu.50x80.3".
    const char *slash = std::strrchr(name, '/');
    const char *base = slash ? slash + 1 : name;
    const char *dot = std::strrchr(base, '.');
    int stem = dot ? static_cast<int>(dot - base) : static_cast<int>(std::strlen(base));
    w = std::snprintf(buf, static_cast<size_t>(size), "%s/lu/%.*s%s.%dx%d.%d",
                      dir && *dir ? dir : ".", stem, base, ext, glp->m, glp->n, glp->nfact);
  } else {
    w = std::snprintf(buf, static_cast<size_t>(size), "%s/lu/%s.lu.%dx%d.%d", ".", "temp", glp->m,
                      glp->n, glp->nfact);
  }
  // snprintf returns the length the full name needs without its terminator, so w equal to size
  // already means a truncated name.
  return (w < 0 || w >= size) ? -1 : 0;
}

int ZQI_lu_dump(glp_lu *glp, const char *path) {
  if (!glp) return -1;
  if (glp->lucore != LU_CORE_CLU && glp->lucore != LU_CORE_SLU) return 2009;
  char name[255];
  if (!path) {
    // A default name that does not fit the buffer skips the dump silently and still returns 0.
    if (ZQI_lu_dump_name(glp, name, sizeof name) != 0) return 0;
    path = name;
  }
  // CLU is given the columns and basis to print along with its factors, SLU prints from its own
  // record. Neither call's outcome is passed on.
  if (glp->lucore == LU_CORE_CLU) {
    clu_print_fact(glp->clu, path, glp->col, glp->rbas);
  } else {
    slu_print_fact(glp->slu, path);
  }
  return 0;
}

// Fixed answers whatever the environment: nothing is loaded or released, and the name is null, so
// callers must test it before use.
int ZQloadMUMPS(ZQenv *) { return 2029; }
int ZQunloadMUMPS(ZQenv *) { return 2029; }
const char *ZQgetMUMPSDllName(ZQenv *) { return nullptr; }
