// slu engine record: creation, parameters, information, the factorise
// driver with its ladder of relative pivot tolerances, and the refactorisation
// advice.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

#include "lu/slu.h"
#include "lu/lu_common.h"

namespace {

// Wraps one factor record (slu_inv) in an engine (slu) that holds the settings, counters and work
// vectors around it. The parameter setters store into the engine; a factorisation, or the reuse of
// finished factors, binds the record to the engine and brings the settings together again, so a
// change made in between waits until then. slu_do_factor makes the record on first use and repeats
// slu_refactor at new pivot tolerances until the ratio from slu_get_rcond meets min_rcond. Keep,
// take, save and restore stand in for such a run when the factors at hand came from one attempt at
// equal settings.
constexpr double kEps = 2.22044604925032e-16;

const char *const kProfNames[20] = {"f_slu_begin",
                                    "f_slu_mull",
                                    "f_slu_ftran",
                                    "f_slu_btran",
                                    "f_slu_init_factor",
                                    "f_slu_rem_singleton_cols",
                                    "f_slu_rem_singleton_rows",
                                    "f_slu_do_kern",
                                    "f_slu_build_lt",
                                    "f_slu_build_uu",
                                    "f_slu_pickz_pivots",
                                    "f_slu_piv_singleton_rows",
                                    "f_slu_piv_singleton_cols",
                                    "f_slu_do_kern_row",
                                    "f_slu_update_row",
                                    "f_slu_calc_ut_size",
                                    "f_slu_init_ut",
                                    "f_slu_resize_lu",
                                    "f_slu_init_duff",
                                    "f_slu_end"};

// One entry more than n keeps the requests nonzero for n = 0, so a null pointer here means a
// failed allocation. val starts at zero; ind is left unset, since nnz = 0 says that nothing is
// listed. After a failure one of the two arrays may still be held, and free_work releases it.
bool alloc_work(svec *v, int n) {
  v->nnz = 0;
  v->ind = static_cast<int *>(std::malloc(sizeof(int) * (n + 1)));
  v->val = static_cast<double *>(std::calloc(n + 1, sizeof(double)));
  return v->ind && v->val;
}
// The engine's work vectors.
constexpr svec slu::*kWork[] = {&slu::win, &slu::wout, &slu::win2, &slu::wout2, &slu::own_spike};

// False as soon as one of the five vectors lacks an array, which is the state of an engine whose
// arrays were moved out by take_work.
bool has_work(const slu *s) {
  for (svec slu::*v : kWork)
    if (!(s->*v).ind || !(s->*v).val) return false;
  return true;
}

// The arrays of `from` (room for n entries or more) moved to `to` and put in
// the state alloc_work(to, n) leaves: values zero, nothing listed.
void take_work(svec *to, svec *from, int n) {
  *to = svec{};
  to->ind = from->ind;
  to->val = from->val;
  // Ownership passes with the pointers: the donor's own free_work then frees null, and has_work
  // turns false for it, so the same arrays cannot be handed out twice.
  from->ind = nullptr;
  from->val = nullptr;
  // The donor's last solve may have left values behind, so they are cleared; ind keeps its old
  // contents, which the fresh nnz makes irrelevant.
  std::memset(to->val, 0, sizeof(double) * (static_cast<size_t>(n) + 1));
}

// The pointers are nulled so that a second call on the same vector frees nothing.
void free_work(svec *v) {
  std::free(v->ind);
  std::free(v->val);
  v->ind = nullptr;
  v->val = nullptr;
}

void logf(slu *s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void logf(slu *s, const char *fmt, ...) {
  // A longer line is cut to 511 characters and the terminator. logfn is called without a test, so
  // callers must have checked that it is set, as slu_do_factor does through its log flag.
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  s->logfn(s, buf, s->owner);
}

// The factor record answers to engine s: its owner, column source and the
// basis heading its columns come from.
void bind_inv(slu *s, slu_inv *inv, const int *header) {
  inv->eng = s;
  inv->owner = s->owner;
  inv->colfn = s->colfn;
  inv->coltab = s->coltab;
  // The heading is kept as a pointer and not copied, so the caller's array must stay in place for
  // as long as the record reads it.
  inv->header = header;
}

// The engine's solve and update settings, as the record's solves and
// updates read them (taken at every factorisation, or when a record's
// factors are kept for one).
void take_solve_settings(const slu *s, slu_inv *inv) {
  inv->eps_diag = s->eps_diag;
  inv->spvtol_update = s->spvtol_update;
  inv->spvtol_ftran = s->spvtol_ftran;
  inv->spvtol_btran = s->spvtol_btran;
  inv->update_type = s->update_type;
  // The record keeps a flag in place of the level: levels 1 and 3 look the same to it, which is
  // why slu_restore_factors compares prof_level > 0 with it.
  inv->timing = s->prof_level > 0;
}

// Next relative pivot tolerance of the retry ladder.
double ladder_next(const slu *s, double h) {
  // With mode bit 4 the steps follow the current value: 0.5 leads to 0.75, 0.875, 0.9375 and
  // 0.99999. From 0.999 on, h comes back unchanged, which tells the caller that the ladder has
  // ended.
  if (s->mode & 4) {
    if (h < 0.1) return 10 * h;
    if (h < 0.9) return (1 + h) / 2;
    if (h < 0.999) return 0.99999;
    return h;
  }
  // Without mode bit 4 the first listed step above h is taken. From the default 0.5 that gives 0.7
  // and then 0.85, and 0.85 maps to itself, so the caller's comparison of old and new value ends
  // the retries.
  static const double steps[] = {0.01, 0.1, 0.25, 0.35, 0.5, 0.7};
  for (double v : steps)
    if (v > h) return v;
  double g = 0.7 + (1.0 - 0.7) / 2;
  return g > 0.999 ? 0.999 : g;
}
// The same steps as the mode 4 branch of ladder_next, without looking at the mode; a result equal
// to h marks the top here too.
double tighten(double h) {
  if (h < 0.1) return 10 * h;
  if (h < 0.9) return (1 + h) / 2;
  if (h < 0.999) return 0.99999;
  return h;
}

}  // namespace

void slu_tic(slu *s, int k) {
  // Processor time in seconds where clock() counts microseconds, as POSIX has it. There is one
  // start per region, so a second slu_tic on the same k before its slu_toc overwrites the first
  // start.
  s->prof[k].start = static_cast<double>(std::clock()) / 1e6;
  s->prof[k].calls += 1;
}
void slu_toc(slu *s, int k) {
  s->prof[k].total += static_cast<double>(std::clock()) / 1e6 - s->prof[k].start;
}

slu *slu_create(int n, void *owner, slu_colfn_t colfn, int *err) {
  return slu_create_from(n, owner, colfn, nullptr, err);
}

slu *slu_create_from(int n, void *owner, slu_colfn_t colfn, slu *donor, int *err) {
  if (err) *err = 0;
  slu *s = new (std::nothrow) slu;
  if (!s) {
    if (err) *err = 2;
    return nullptr;
  }
  s->n = n;
  s->eps_nonz = kEps;
  s->eps_diag = kEps;
  s->eps_pivrel = 0.5;
  s->eps_pivabs = 1e-8;
  s->ini_rcond = 0.01;
  s->eps_pivcur = 0.5;
  s->spvtol_update = 0.001;
  s->spvtol_ftran = 0.2;
  s->spvtol_btran = 0.1;
  s->min_rcond = 0.01;
  s->num_candits = 4;
  s->update_type = 1;
  s->print_level = 0;
  s->max_updates = 500;
  s->use_pivcol = 0;
  s->mem_exp = 5;
  s->mode = 0;
  s->prof_level = 0;
  s->owner = owner;
  s->colfn = colfn;
  for (int k = 0; k < 20; ++k) {
    s->prof[k].start = s->prof[k].total = 0;
    s->prof[k].calls = 0;
    s->prof[k].id = k == 0 ? 1 : k;
    // The names are static: engines are made for every work record, and a
    // copy of each name per engine showed in the node-solve profiles.
    s->prof[k].name = kProfNames[k];
  }
  // A negative order gets work vectors as for n = 0, while s->n keeps the given value;
  // slu_do_factor answers SLU_NOFACTOR for either.
  int nn = n > 0 ? n : 0;
  bool ok = true;
  // Decided once before the loop, because the first take_work already makes has_work(donor) false.
  // The orders must be equal because take_work clears n + 1 values in the donor's arrays.
  const bool take = donor && donor != s && donor->n == n && has_work(donor);
  for (svec slu::*v : kWork) {
    if (take) take_work(&(s->*v), &(donor->*v), nn);
    else ok = ok && alloc_work(&(s->*v), nn);
  }
  // Taking from a donor cannot fail, so this path is reached only with vectors allocated here, and
  // slu_delete frees those that were obtained.
  if (!ok) {
    slu_delete(&s);
    if (err) *err = 2;
    return nullptr;
  }
  // The pointer leads into the record itself, so an slu must not be copied or moved by value: the
  // copy's spike would still point at the old record's own_spike.
  s->spike = &s->own_spike;
  return s;
}

void slu_delete(slu **ps) {
  if (!ps || !*ps) return;
  slu *s = *ps;
  free_work(&s->win);
  free_work(&s->wout);
  free_work(&s->win2);
  free_work(&s->wout2);
  free_work(&s->own_spike);
  slu_dealloc_inv(s->inv);
  delete s;
  *ps = nullptr;
}

int slu_set_logback(slu *s, slu_logfn_t fn, void *owner) {
  if (!s) return 2010;
  s->logfn = fn;
  // The engine has a single owner, shared by the log function, the column access and
  // slu_set_callback. The last call to set it wins, and an existing record is told at once instead
  // of at the next factorisation.
  s->owner = owner;
  if (s->inv) s->inv->owner = owner;
  return 0;
}

void slu_set_column_table(slu *s, const lu_spcol *cols) {
  // An existing record keeps its old table until bind_inv runs again, in the next factorisation or
  // reuse of factors.
  if (s) s->coltab = cols;
}

int slu_set_callback(slu *s, void *fn, void *owner) {
  if (!s) return 2010;
  s->cbfn = fn;
  s->owner = owner;
  if (s->inv) s->inv->owner = owner;
  return 0;
}

// A negative value restores the default or, where the default is zero, gives zero. Returns 2010
// for no engine, 2011 for an unknown id and 2024 for a refused value. The factor record does not
// see the change here: it reads the new settings at the next factorisation, whereas slu_eta_size
// looks at the engine's update_type immediately.
int slu_set_ipar(slu *s, int id, int v) {
  if (!s) return 2010;
  switch (id) {
    case SLU_IPAR_NUM_CANDITS:
      // Zero candidates is refused and the old count stays, while a negative count means the
      // default 4.
      if (v == 0) return 2024;
      s->num_candits = v < 0 ? 4 : v;
      return 0;
    case SLU_IPAR_MAX_UPDATES:
      s->max_updates = v < 0 ? 500 : v;
      return 0;
    case SLU_IPAR_PRINT_LEVEL:
      s->print_level = v > 0 ? v : 0;
      return 0;
    case SLU_IPAR_UPDATE_TYPE:
      s->update_type = v < 0 ? 1 : v;
      return 0;
    case SLU_IPAR_USE_PIVCOL:
      s->use_pivcol = v > 0 ? v : 0;
      return 0;
    case SLU_IPAR_MEM_EXP:
      s->mem_exp = v < 2 ? 5 : v;
      return 0;
    case SLU_IPAR_MODE:
      s->mode = v > 0 ? v : 0;
      return 0;
    case SLU_IPAR_PROF_LEVEL:
      s->prof_level = v > 0 ? v : 0;
      return 0;
    default:
      return 2011;
  }
}

int slu_get_ipar(slu *s, int id, int *v) {
  if (!s || !v) return 2010;
  switch (id) {
    case SLU_IPAR_NUM_CANDITS:
      *v = s->num_candits;
      return 0;
    case SLU_IPAR_MAX_UPDATES:
      *v = s->max_updates;
      return 0;
    case SLU_IPAR_PRINT_LEVEL:
      *v = s->print_level;
      return 0;
    case SLU_IPAR_UPDATE_TYPE:
      *v = s->update_type;
      return 0;
    case SLU_IPAR_USE_PIVCOL:
      *v = s->use_pivcol;
      return 0;
    case SLU_IPAR_MEM_EXP:
      *v = s->mem_exp;
      return 0;
    case SLU_IPAR_MODE:
      *v = s->mode;
      return 0;
    case SLU_IPAR_PROF_LEVEL:
      *v = s->prof_level;
      return 0;
    default:
      return 2011;
  }
}

int slu_set_dpar(slu *s, int id, double x) {
  if (!s) return 2010;
  bool neg = x < 0;
  switch (id) {
    case SLU_DPAR_EPS_DIAG:
      s->eps_diag = neg ? kEps : x;
      return 0;
    case SLU_DPAR_EPS_NONZ:
      s->eps_nonz = neg ? kEps : x;
      return 0;
    case SLU_DPAR_EPS_PIVABS:
      s->eps_pivabs = neg ? 1e-8 : x;
      return 0;
    case SLU_DPAR_EPS_PIVREL:
      s->eps_pivrel = neg ? 0.5 : x;
      // Keeps the working tolerance at or above the requested one. With both at 0.5, setting 0.7
      // raises both to 0.7, while setting 0.1 lowers eps_pivrel and leaves eps_pivcur at 0.5, so a
      // tolerance reached by retries is not lost.
      if (s->eps_pivcur < s->eps_pivrel) s->eps_pivcur = s->eps_pivrel;
      return 0;
    case SLU_DPAR_INI_RCOND:
      s->ini_rcond = neg ? 0.01 : x;
      return 0;
    case SLU_DPAR_SPVTOL_UPDATE:
      s->spvtol_update = neg ? 0.001 : x;
      return 0;
    case SLU_DPAR_SPVTOL_FTRAN:
      s->spvtol_ftran = neg ? 0.2 : x;
      return 0;
    case SLU_DPAR_SPVTOL_BTRAN:
      s->spvtol_btran = neg ? 0.1 : x;
      return 0;
    default:
      return 2011;
  }
}

int slu_get_dpar(slu *s, int id, double *x) {
  if (!s || !x) return 2010;
  switch (id) {
    case SLU_DPAR_EPS_DIAG:
      *x = s->eps_diag;
      return 0;
    case SLU_DPAR_EPS_NONZ:
      *x = s->eps_nonz;
      return 0;
    case SLU_DPAR_EPS_PIVABS:
      *x = s->eps_pivabs;
      return 0;
    case SLU_DPAR_EPS_PIVREL:
      *x = s->eps_pivrel;
      return 0;
    case SLU_DPAR_INI_RCOND:
      *x = s->ini_rcond;
      return 0;
    case SLU_DPAR_SPVTOL_UPDATE:
      *x = s->spvtol_update;
      return 0;
    case SLU_DPAR_SPVTOL_FTRAN:
      *x = s->spvtol_ftran;
      return 0;
    case SLU_DPAR_SPVTOL_BTRAN:
      *x = s->spvtol_btran;
      return 0;
    default:
      return 2011;
  }
}

int slu_get_iinfo(slu *s, int id, int *v) {
  if (!s || !v) return 2010;
  // The current values are put in a table of id and value pairs for each call, and the last
  // argument is the code for an id that is not in it. Id 3003 can be set but not read here.
  const lu_info_item items[] = {{3001, s->iter_stamp}, {3002, s->lp_stamp}, {3004, s->nok},
                                {3005, s->nstable},    {3006, s->ntot},     {3007, s->nattempt}};
  return lu_info_lookup(items, id, v, 2011);
}

int slu_set_iinfo(slu *s, int id, int v) {
  if (!s) return 2010;
  switch (id) {
    case 3001:
      s->iter_stamp = v;
      return 0;
    case 3002:
      s->lp_stamp = v;
      return 0;
    // Goes straight into the factor record. Before the first factorisation there is no record, and
    // the value is dropped although 0 is returned.
    case 3003:
      if (s->inv) s->inv->eta_dirflag = v;
      return 0;
    default:
      return 2011;
  }
}

int slu_get_dinfo(slu *s, int id, double *x) {
  if (!s || !x) return 2010;
  slu_inv *inv = s->inv;
  switch (id) {
    case 3101:
      *x = 0.0;
      return 0;
    // ntot counts attempts, not calls of slu_do_factor. One call that needs three nonsingular
    // attempts and meets the bound at the last adds 3 to ntot, 3 to nok and 1 to nstable.
    case 3102:
      *x = static_cast<double>(s->nok) / s->ntot;
      return 0;
    case 3103:
      *x = static_cast<double>(s->nstable) / s->ntot;
      return 0;
    case 3104: {
      if (!inv) {
        *x = 0;
        return 0;
      }
      // Twelve bytes are an int index with its double value, and eight are the two ints kept per L
      // column. The result is in thousands of bytes.
      double used = 12.0 * (inv->l_beg[inv->top] + inv->lnonz + inv->col.used + inv->row.used) +
                    8.0 * inv->cap_lcol;
      *x = used / 1000;
      return 0;
    }
    case 3105: {
      if (!inv) {
        *x = 0;
        return 0;
      }
      // Like 3104 but from the capacities, so it reports what is reserved and not what is filled.
      double res = 24.0 * inv->cap_l + 12.0 * (inv->col.cap + inv->row.cap) + 8.0 * inv->cap_lcol;
      *x = res / 1000;
      return 0;
    }
    default:
      return 2011;
  }
}

int slu_set_dinfo(slu *s, int id, double x) {
  if (!s) return 2010;
  if (id != 3101) return 2011;
  // Held by the record, so without one the value is dropped and 0 still returned. Reading 3101
  // gives 0.0 whatever was set.
  if (s->inv) s->inv->eta_pivot = x;
  return 0;
}

int slu_set_vinfo(slu *s, int id, svec *v) {
  if (!s) return 2010;
  if (id == 3201) {
    s->spike = &s->own_spike;
    return 0;
  }
  if (id == 3202) {
    // The caller's vector is borrowed: slu_delete frees own_spike but not what spike points to, so
    // the vector must stay alive until 3201, or 3202 with null, switches back.
    s->spike = v ? v : &s->own_spike;
    return 0;
  }
  return 2011;
}

void slu_disp_params(slu *s) {
  if (!s || s->print_level <= 3) return;
  std::printf("\nWorking LU options \n");
  std::printf("%s : %d\n", "SLU_IPAR_PRINT_LEVEL", s->print_level);
  std::printf("%s : %d\n", "SLU_IPAR_MAX_UPDATES", s->max_updates);
  std::printf("%s : %d\n", "SLU_IPAR_NUM_CANDITS", s->num_candits);
  std::printf("%s : %d\n", "SLU_IPAR_USE_PIVCOL", s->use_pivcol);
  std::printf("%s : %d\n", "SLU_IPAR_MEM_EXP", s->mem_exp);
  std::printf("%s : %d\n", "SLU_IPAR_UPDATE_TYPE", s->update_type);
  std::printf("%s : %d\n", "SLU_IPAR_MODE", s->mode);
  std::printf("%s : %g\n", "SLU_DPAR_INI_RCOND", s->ini_rcond);
  std::printf("%s : %g\n", "SLU_DPAR_EPS_NONZ", s->eps_nonz);
  std::printf("%s : %g\n", "SLU_DPAR_EPS_DIAG", s->eps_diag);
  std::printf("%s : %g\n", "SLU_DPAR_EPS_PIVREL", s->eps_pivrel);
  std::printf("%s : %g\n", "SLU_DPAR_EPS_PIVABS", s->eps_pivabs);
  std::printf("%s : %g\n", "SLU_DPAR_SPVTOL_UPDATE", s->spvtol_update);
  std::printf("%s : %g\n", "SLU_DPAR_SPVTOL_FTRAN", s->spvtol_ftran);
  std::printf("%s : %g\n", "SLU_DPAR_SPVTOL_BTRAN", s->spvtol_btran);
  std::fflush(stdout);
}

int slu_redim(slu *s, int m) {
  if (!s) return 2010;
  // The order can only shrink; even the present order is refused. The arrays keep their size, and
  // engine and record change together because slu_keep_factors declines when their orders differ.
  if (m >= s->n) return 2024;
  s->n = m;
  if (s->inv) s->inv->n = m;
  return 0;
}

int slu_do_factor(slu *s, const int *header) {
  if (!s) return SLU_NOFACTOR;
  // The record is made by the first factorisation and used again by later ones, so its storage
  // carries over from one basis to the next.
  if (!s->inv) {
    if (s->n <= 0) return SLU_NOFACTOR;
    s->inv = slu_new_inv(s->n, s->max_updates);
    if (!s->inv) return SLU_NOMEM;
  }
  slu_inv *inv = s->inv;
  if (s->n <= 0) {
    inv->state = SLU_NOFACTOR;
    return SLU_NOFACTOR;
  }
  bind_inv(s, inv, header);
  inv->eps_nonz = s->eps_nonz;
  inv->num_candits = s->num_candits;
  take_solve_settings(s, inv);
  // Empties the L-and-eta file: no L columns, no updates, and the first column will start at entry
  // 0.
  inv->mark = inv->top = 0;
  inv->l_beg[0] = 0;

  s->min_rcond = s->ini_rcond;
  // Must come before slu_refactor: it still reads state, amax and umax of the previous factors,
  // and gives 0 when there are none in state SLU_OK.
  double rc0 = slu_get_rcond(s);
  bool log = s->logfn && s->print_level > 0;
  if (log)
    logf(s, "\nLI: i:%06d, min_rcond:%e, rcond_est:%e, eps_pivcur:%e, eps_pivrel:%e", s->iter_stamp,
         s->min_rcond, rc0, s->eps_pivcur, s->eps_pivrel);
  // In mode 4, previous factors well above the bound make this run start stricter. With eps_pivrel
  // and eps_pivcur both 0.5, g becomes 0.75; with eps_pivcur at 0.8 the loop climbs on to 0.875.
  // The climb also stops where tighten no longer changes g. The bound is doubled to match, and
  // failed attempts take that back.
  if ((s->mode & 4) && rc0 > 2 * s->min_rcond) {
    double g = tighten(s->eps_pivrel);
    while (s->eps_pivcur > g && tighten(g) != g) g = tighten(g);
    s->eps_pivcur = g;
    s->min_rcond = 2 * s->ini_rcond;
  }
  if (log)
    logf(s,
         "\nL0: i:%06d, min_rcond:%e, rcond_est:%e, eps_pivcur:%e, eps_pivrel:%e, tot:%d, ok:%d, "
         "stab:%d",
         s->iter_stamp, s->min_rcond, rc0, s->eps_pivcur, s->eps_pivrel, s->ntot, s->nok,
         s->nstable);
  s->nattempt = 0;
  double rc = 0;
  for (;;) {
    // The result of slu_refactor is read from this field and not from its return value, so it has
    // to be reset before each attempt.
    inv->state = SLU_OK;
    inv->eps_piv = s->eps_pivcur;
    slu_refactor(inv);
    rc = slu_get_rcond(s);
    // The estimates only feed the log line; the log-sum one costs a pass
    // with a logarithm per row.
    double c1 = log ? slu_get_condest1(s) : 0.0, c4 = log ? slu_get_condest4(s) : 0.0;
    s->ntot += 1;
    s->nattempt += 1;
    if (inv->state == SLU_NOMEM) return SLU_NOMEM;
    if (inv->state == SLU_OK) s->nok += 1;
    if (log)
      logf(s,
           "\nL%d: i:%06d, min_rcond:%e, rcond_est:%e, eps_pivcur:%e, eps_pivrel:%e, umax:%e, "
           "rank:%d, stat:%d, cond{4,1}=%g,%e",
           s->nattempt, s->iter_stamp, s->min_rcond, rc, s->eps_pivcur, s->eps_pivrel, inv->umax,
           inv->rank, inv->state, c4, c1);
    // An attempt that leaves empty or singular rows or columns ends the ladder: the state goes to
    // the caller without a try at another tolerance.
    if (inv->nempty_rows + inv->nempty_cols + inv->nsing_rows + inv->nsing_cols > 0) break;
    if (rc >= s->min_rcond) {
      s->nstable += 1;
      if (log)
        logf(s,
             "\nL%d: i:%06d, min_rcond:%e, rcond_est:%e, eps_pivcur:%e, eps_pivrel:%e, umax:%e, "
             "stat:%d (OK)",
             s->nattempt, s->iter_stamp, s->min_rcond, rc, s->eps_pivcur, s->eps_pivrel, inv->umax,
             inv->state);
      break;
    }
    double h = s->eps_pivcur, g = ladder_next(s, h);
    s->eps_pivcur = g;
    // At the top of the ladder the factors are kept although they miss the bound: the state can
    // still be SLU_OK, and only nstable shows the difference by not being counted.
    if (g == h) break;
    // The raised tolerance outlives this call, since neither eps_pivrel nor eps_pivcur is put
    // back. The next factorisation therefore starts where this one had to climb to.
    s->eps_pivrel = g;
    // Undoes the doubling made before the loop: with ini_rcond 0.01 the bound starts at 0.02, and
    // one failed attempt brings it back to 0.01.
    if ((s->mode & 4) && s->min_rcond > s->ini_rcond) s->min_rcond /= 2;
    if (log) {
      logf(s,
           "\nL%d: i:%06d, min_rcond:%e, rcond_est:%e, eps_pivcur:%e, eps_pivrel:%e, umax:%e, "
           "stat:%d (LOOP)",
           s->nattempt, s->iter_stamp, s->min_rcond, rc, g, g, inv->umax, inv->state);
      if (s->min_rcond < 1e-8) {
        logf(s, " WARNING: min_rcond too small");
        s->min_rcond = 1e-8;
      }
    }
  }
  if (log)
    logf(s,
         "\nL%d: i:%06d, min_rcond:%e, rcond_est:%e, eps_pivcur:%e, eps_pivrel:%e, umax:%e, "
         "stat:%d (END)",
         s->nattempt, s->iter_stamp, s->min_rcond, rc, s->eps_pivcur, s->eps_pivrel, inv->umax,
         inv->state);
  // A failed factorisation leaves the update counters as they were.
  if (inv->state == SLU_OK) {
    s->nupdates = 0;
    s->pnonz = 0;
  }
  return inv->state;
}

int slu_keep_factors(slu *s, const int *header) {
  if (!s || !s->inv || s->n <= 0 || s->inv->n != s->n) return 1;
  slu_inv *inv = s->inv;
  // A log wants the lines of an attempt; the ladder's mode 4 starts each
  // factorisation from a tolerance it chooses anew.
  if ((s->logfn && s->print_level > 0) || (s->mode & 4)) return 1;
  // No updates in the engine's count, none in the eta file (top equals mark) and pivots untouched
  // since the factorisation: together these show that the factors are still as slu_refactor left
  // them.
  if (inv->state != SLU_OK || s->nupdates != 0 || s->nattempt != 1 || inv->top != inv->mark ||
      !inv->dinv_fresh || inv->nempty_rows + inv->nempty_cols + inv->nsing_rows + inv->nsing_cols)
    return 1;
  // The settings the attempt read: one attempt leaves the condition bound
  // at the initial one.
  if (inv->eps_piv != s->eps_pivcur || inv->eps_nonz != s->eps_nonz ||
      inv->num_candits != s->num_candits || s->min_rcond != s->ini_rcond)
    return 1;
  const double rc = slu_get_rcond(s);
  // One attempt below the bound ended at the top of the ladder.
  if (rc < s->min_rcond && ladder_next(s, s->eps_pivcur) != s->eps_pivcur) return 1;
  bind_inv(s, inv, header);
  take_solve_settings(s, inv);
  // The counters move as they would for one attempt of slu_do_factor; nattempt needs no change
  // because it was tested to be 1.
  s->ntot += 1;
  s->nok += 1;
  if (rc >= s->min_rcond) s->nstable += 1;
  s->nupdates = 0;
  s->pnonz = 0;
  return 0;
}

int slu_take_factors(slu *to, slu *from, const int *header) {
  if (!to || !from || to == from || !from->inv || to->n != from->n) return 1;
  if (from->inv->state != SLU_OK || from->nupdates != 0 || from->nattempt != 1) return 1;
  if ((from->mode & 4) || to->mode != from->mode) return 1;
  // The comparisons are exact, as any differing setting could have led to other factors or other
  // solves. Since eps_pivcur is among them, it need not be copied below.
  const bool same = to->eps_nonz == from->eps_nonz && to->eps_diag == from->eps_diag &&
                    to->eps_pivrel == from->eps_pivrel && to->eps_pivabs == from->eps_pivabs &&
                    to->ini_rcond == from->ini_rcond && to->eps_pivcur == from->eps_pivcur &&
                    to->spvtol_update == from->spvtol_update &&
                    to->spvtol_ftran == from->spvtol_ftran &&
                    to->spvtol_btran == from->spvtol_btran &&
                    to->num_candits == from->num_candits && to->update_type == from->update_type &&
                    to->max_updates == from->max_updates && to->use_pivcol == from->use_pivcol &&
                    to->mem_exp == from->mem_exp && to->prof_level == from->prof_level;
  if (!same) return 1;
  // The records change places, so each engine goes on owning exactly one pointer: `from` is left
  // with the old record of `to`, or null if there was none, and slu_delete frees whichever it
  // holds.
  std::swap(to->inv, from->inv);
  bind_inv(to, to->inv, header);
  to->min_rcond = from->min_rcond;
  to->nattempt = from->nattempt;
  to->nupdates = 0;
  to->pnonz = 0;
  return 0;
}

int slu_save_factors(const slu *s, slu_saved_factors *out) {
  // Mode 4 is refused because its starting tolerance depends on the factors that came before.
  // Without it a single attempt leaves min_rcond equal to ini_rcond, which slu_restore_factors
  // relies on when it compares the two.
  if (!s || !out || !s->inv || s->inv->state != SLU_OK || s->nupdates != 0 || s->nattempt != 1 ||
      (s->mode & 4))
    return 1;
  // Storage of the same order is reused; for another order it is freed and made anew.
  if (!out->inv || out->inv->n != s->inv->n) {
    slu_free_saved_factors(out);
    out->inv = slu_new_inv(s->inv->n, s->inv->max_updates);
    if (!out->inv) return SLU_NOMEM;
  }
  if (slu_copy_inv(out->inv, s->inv) != 0) {
    // A half-made copy is thrown away, so that a later restore finds no record and declines.
    slu_free_saved_factors(out);
    return SLU_NOMEM;
  }
  out->eps_pivcur = s->eps_pivcur;
  out->eps_pivrel = s->eps_pivrel;
  out->min_rcond = s->min_rcond;
  out->mode = s->mode;
  return 0;
}

int slu_restore_factors(slu *s, const slu_saved_factors *saved, const int *header) {
  if (!s || !saved || !saved->inv || s->n != saved->inv->n || s->n <= 0) return 1;
  // A factorisation starts from the engine's current pivot tolerance: the
  // saved one is what it would make only at the tolerance it was made at.
  if (s->eps_pivcur != saved->eps_pivcur || s->eps_pivrel != saved->eps_pivrel ||
      s->mode != saved->mode || (s->mode & 4) || s->ini_rcond != saved->min_rcond)
    return 1;
  const slu_inv *f = saved->inv;
  // The settings are compared with those stored in the saved record, since the engine that made it
  // may have been changed or deleted since.
  if (s->eps_nonz != f->eps_nonz || s->eps_diag != f->eps_diag ||
      s->spvtol_update != f->spvtol_update || s->spvtol_ftran != f->spvtol_ftran ||
      s->spvtol_btran != f->spvtol_btran || s->num_candits != f->num_candits ||
      s->update_type != f->update_type || s->max_updates != f->max_updates ||
      (s->prof_level > 0) != (f->timing != 0))
    return 1;
  // Every refusal with 1 lies above this point, so a declined restore leaves the engine as it was.
  if (!s->inv) {
    s->inv = slu_new_inv(s->n, s->max_updates);
    if (!s->inv) return SLU_NOMEM;
  }
  if (slu_copy_inv(s->inv, saved->inv) != 0) return SLU_NOMEM;
  bind_inv(s, s->inv, header);
  // What one clean attempt of slu_do_factor leaves.
  s->min_rcond = saved->min_rcond;
  s->nattempt = 1;
  s->ntot += 1;
  s->nok += 1;
  s->nstable += 1;
  s->nupdates = 0;
  s->pnonz = 0;
  return 0;
}

void slu_free_saved_factors(slu_saved_factors *saved) {
  if (!saved) return;
  slu_dealloc_inv(saved->inv);
  *saved = slu_saved_factors{};
}

int slu_get_lu_stat(slu *s) { return s && s->inv ? s->inv->state : SLU_NOFACTOR; }
int slu_get_rank(slu *s) { return s && s->inv ? s->inv->rank : 0; }

int slu_get_singular_cnt(slu *s, int *cnt) {
  if (cnt) *cnt = s && s->inv ? s->inv->nsing_cols : 0;
  return 0;
}

// A k outside the list leaves the output as it was and still returns 0, so the caller takes its
// range from slu_get_singular_cnt. Either pointer may be null.
int slu_get_singular_idx(slu *s, int *col, int *row, int k) {
  if (!s || !s->inv) return 0;
  slu_inv *inv = s->inv;
  if (col && k >= 0 && k < inv->nsing_cols) *col = inv->sing_cols[k];
  if (row && k >= 0 && k < inv->nsing_rows) *row = inv->sing_rows[k];
  return 0;
}

double slu_get_rcond(slu *s) {
  if (!s || !s->inv || s->inv->state != SLU_OK) return 0.0;
  slu_inv *inv = s->inv;
  // The result is a ratio capped at 1, not a true reciprocal condition number: amax 4 with umax
  // 800 gives 0.005, which misses the default bound 0.01. Testing first also avoids dividing when
  // both are zero.
  if (inv->amax >= inv->umax) return 1.0;
  return inv->amax / inv->umax;
}

double slu_get_condest1(slu *s) {
  // An incomplete factorisation has no full set of pivots, so 0 is returned instead of a ratio.
  if (!s || !s->inv || s->inv->rank < s->n) return 0.0;
  return s->inv->dmax / s->inv->dmin;
}

double slu_get_condest2(slu *s) {
  // Straight after a complete factorisation every row has been pivoted once
  // and the extremes were kept while pivoting.
  if (s && s->inv && s->inv->dinv_fresh && s->inv->state == SLU_OK && s->inv->rank == s->inv->n &&
      s->inv->n > 0)
    return s->inv->dmax / s->inv->dmin;
  // Otherwise the extremes are sought afresh in dinv: magnitudes 0.5, 1 and 4 give 8. With no
  // record the loop is skipped and the starting values give -1.
  double mx = -1e30, mn = 1e30;
  if (s && s->inv)
    for (int i = 0; i < s->inv->n; ++i) {
      double a = std::fabs(s->inv->dinv[i]);
      if (a > mx) mx = a;
      if (a < mn) mn = a;
    }
  return mx / mn;
}

double slu_get_condest4(slu *s) {
  if (!s || !s->inv || s->inv->n <= 0) return 0.0;
  const slu_inv *inv = s->inv;
  double sum = 0;
  // A pivot of magnitude one (a slack's) adds log2(1) = +0, which leaves
  // the sum as it is: its logarithm is not taken.
  for (int i = 0; i < inv->n; ++i) {
    const double a = std::fabs(inv->dinv[i]);
    if (a != 1.0) sum += std::log2(a);
  }
  // The mean of the base-2 logarithms: entries 4, 0.5 and 1 give (2 - 1 + 0) / 3, about 0.33. It
  // is a scale of the pivots, not a ratio like the other estimates.
  return sum / inv->n;
}

slu_prof_entry *slu_profiles(slu *s) { return s ? s->prof : nullptr; }
int slu_num_profiled(slu *) { return 19; }

int slu_num_lnonz(slu *s) { return s && s->inv ? s->inv->lnonz : 0; }
int slu_num_unonz(slu *s) { return s && s->inv ? s->inv->unonz : 0; }
int slu_num_pnonz(slu *s) { return s ? s->pnonz : 0; }

int slu_eta_size(slu *s) {
  if (!s) return 0;
  // For a nonzero update type the updates are counted by the engine; for type 0 the size is the
  // number of columns that updates added to the L-and-eta file behind mark.
  if (s->update_type != 0) return s->nupdates;
  return s->inv ? s->inv->top - s->inv->mark : 0;
}

int slu_num_spsize(slu *s, int *rem) {
  int e = slu_eta_size(s);
  int p = slu_num_pnonz(s);
  // The average of pnonz per update, rounded down: 50 over 8 updates gives 6 with remainder 2.
  // Without updates the division is avoided and pnonz itself is returned.
  if (e > 0) {
    if (rem) *rem = p % e;
    return p / e;
  }
  if (rem) *rem = 0;
  return p;
}

int slu_get_npcand(slu *s) {
  if (!s || s->pnonz == 0) return 10;
  int e = slu_eta_size(s);
  if (e <= 0) return 10;
  // Half the average pnonz per update, but at least 10: 600 over 10 updates gives 30, while 100
  // over 10 gives 5 and so 10.
  int v = static_cast<int>(0.5 * s->pnonz / e);
  return v > 10 ? v : 10;
}

int slu_lusp_len(slu *) { return 0; }
void slu_eta_roll(slu *) {}
void slu_reset_lusp(slu *) {}

// Advises on refactorising: 0 to go on, 2 when the update count equals limit, 10 when the updates
// have grown costly against the factors. The limit is tested first, so it overrides the two tests
// that hold the advice back after few updates.
int slu_get_wfact(slu *s, int limit, int minupd) {
  if (!s) return 0;
  int e = slu_eta_size(s);
  int L = slu_num_lnonz(s), U = slu_num_unonz(s);
  int sq = slu_num_spsize(s, nullptr);
  int t = s->inv ? s->inv->n : s->n;
  if (e == limit) return 2;
  if (e <= 2 * minupd) return 0;
  // Larger bases wait longer: for t = 1000 the power is about 22.4, so up to 22 updates give no
  // advice.
  if (std::pow(static_cast<double>(t), 0.45) > e) return 0;
  // The 2LL makes the product 64-bit, as t times sq could exceed an int. For t = 1000 and L + U =
  // 1700, d is 200 and d * d is 40000, so an average of 21 per update (42000) returns 10 and one
  // of 20 (40000) does not.
  double lhs = static_cast<double>(2LL * t * sq);
  double d = static_cast<double>(L + U) - 1.5 * t;
  return lhs > d * d ? 10 : 0;
}
