// A basis loaded into a resident work record.
//
// A tree search takes a node from its pool and loads the basis stored with
// it before the re-solve. Dropping the work record for that load would cost
// a new computational form, a new scaling and a new attached methods'
// record at every such node, only to install the same statuses into it.
// When the record can take the statuses as they stand (the same columns and
// rows, no state that belongs to a run in progress), they are installed
// here as a record built anew would install them from the solution block,
// the basis is factorised and the values recomputed, and the methods'
// attached record starts its next run afresh. The record keeps its scaling
// (which a record built at this node would compute from the node's bounds).
// Nothing is kept when the statuses do not give a basis the record can
// factorise: the caller then drops the record as before.
//
// A caller that loads the same basis again and again (strong branching puts
// the node's optimal basis back before each trial) asks the record to keep
// the factors it makes for a loaded basis: a later load that gives the same
// heading over the same columns, with the LU engine at the same pivot
// tolerance, takes a copy of them, which is what a factorisation of that
// heading would make, instead of factorising again. When the record
// already holds such factors of the basis it is about to hand out (a run
// ended on it without a pivot, or it was loaded and not moved since), they
// are kept at once, and the first load takes them too.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "lu/slu.h"
#include "model/model.h"
#include "simplex/glp.h"

// The factors of the last basis loaded while keeping was on, with the
// heading and the basis columns (entry for entry) they were made of.
struct spx_loaded_factors {
  slu_saved_factors lu;
  std::vector<int> head;     // rbas at the factorisation [m]
  std::vector<int> beg;      // start of each basis column in ind/val [m + 1]
  std::vector<int> ind;      // the basis columns' row indices
  std::vector<double> val;   // and values
  // The condition figures the factorisation gave; the log-sum estimate may
  // still be due (cond4_due), and the record restoring these factors then
  // takes it from its copy of them when it is read.
  double cond2est = 1, cond4est = 1, rcond = 1;
  int cond4_due = 0;
  bool valid = false;
  // The basic values computed on these factors, with their inputs: the
  // value each variable took into the right-hand side (as bits, 0 for a
  // basic one) and the right-hand side. A load of the same basis at the
  // same bounds (a strong-branching trial after the one before it gave its
  // bound back) takes them instead of solving again: from the same factors
  // and inputs the solve gives them bit for bit.
  bool xb_valid = false;
  std::vector<std::uint64_t> xn;
  std::vector<double> rhs, xbar;
  // The point formed from those values (compsol), valid when every fixed
  // variable's two bounds were the same bits: the point takes a fixed one
  // at its upper bound, the right-hand side at its lower. It is taken again
  // with the values while the bounds still agree and the record's scaling
  // and flips are those it was formed with.
  bool x_valid = false;
  int x_scale = 0, x_nflip = 0;
  std::vector<double> x;
};

namespace {

// Whether the saved factors were made of the heading the record holds now,
// from the same columns bit for bit.
bool saved_factors_fit(const glp *g, const spx_loaded_factors &f) {
  const int m = g->m;
  if (!f.valid || static_cast<int>(f.head.size()) != m) return false;
  const int *const head = g->rbas;
  if (std::memcmp(f.head.data(), head, sizeof(int) * static_cast<size_t>(m)) != 0) return false;
  // Basis columns are short (a slack's has one entry): the entries are
  // compared as bits and the differences gathered over all the columns,
  // so that a fit (the usual answer) takes no branch per entry; only a
  // length that differs ends the look at once.
  const int *const beg = f.beg.data();
  const int *const ind = f.ind.data();
  const double *const val = f.val.data();
  const lu_spcol *const col = g->col;
  std::uint64_t diff = 0;
  for (int i = 0; i < m; ++i) {
    const lu_spcol &c = col[head[i]];
    const int b = beg[i];
    if (beg[i + 1] - b != c.len) return false;
    if (c.len == 1) {
      diff |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(ind[b] ^ c.ind[0])) |
              (std::bit_cast<std::uint64_t>(val[b]) ^ std::bit_cast<std::uint64_t>(c.val[0]));
      continue;
    }
    const int *ki = ind + b;
    const double *kv = val + b;
    for (int e = 0; e < c.len; ++e)
      diff |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(ki[e] ^ c.ind[e])) |
              (std::bit_cast<std::uint64_t>(kv[e]) ^ std::bit_cast<std::uint64_t>(c.val[e]));
  }
  return diff == 0;
}

// The factors spx_factor just made, kept with their heading, columns and
// condition figures.
void save_loaded_factors(glp *g) {
  spx_loaded_factors &f = *g->loaded;
  f.valid = false;
  f.xb_valid = false;
  f.x_valid = false;
  if (slu_save_factors(g->slu, &f.lu) != 0) return;
  const int m = g->m;
  f.head.assign(g->rbas, g->rbas + m);
  // Sized once for all the columns (the storage stays from the save
  // before), then filled column by column.
  size_t total = 0;
  for (int i = 0; i < m; ++i) total += static_cast<size_t>(g->col[g->rbas[i]].len);
  f.beg.resize(static_cast<size_t>(m) + 1);
  f.ind.resize(total);
  f.val.resize(total);
  int at = 0;
  f.beg[0] = 0;
  int *ind = f.ind.data();
  double *val = f.val.data();
  for (int i = 0; i < m; ++i) {
    const lu_spcol &c = g->col[g->rbas[i]];
    if (c.len == 1) {  // a slack's column: no library call for one entry
      ind[at] = c.ind[0];
      val[at] = c.val[0];
    } else {
      std::copy_n(c.ind, c.len, ind + at);
      std::copy_n(c.val, c.len, val + at);
    }
    at += c.len;
    f.beg[static_cast<size_t>(i) + 1] = at;
  }
  f.cond2est = g->cond2est;
  f.cond4est = g->cond4est;
  f.cond4_due = g->cond4_due;
  f.rcond = g->rcond;
  f.valid = true;
}

// Whether the record's factors are a clean factorisation of the heading it
// holds (one attempt, no update, at the pivot tolerance the engine stands
// at now) and that heading is the one a load of its statuses gives: the
// basic variables in index order.
bool present_factors_reload(const glp *g) {
  if (g->wfact != WFACT_NO || g->nobasis || g->nupd != 0 || g->recompute) return false;
  if (g->factor_head.size() != static_cast<size_t>(g->m) ||
      !std::equal(g->factor_head.begin(), g->factor_head.end(), g->rbas))
    return false;
  for (int i = 1; i < g->m; ++i)
    if (g->rbas[i] <= g->rbas[i - 1]) return false;
  const slu_inv *inv = g->slu->inv;
  return inv && inv->state == SLU_OK && inv->eps_piv == g->slu->eps_pivcur;
}

// The loaded basis factorised, or its factors kept: when the record's state
// before the load said its factors were current (`clean`: no update,
// pending refactorisation or recompute since they were made or taken over)
// and they were made for the heading the load gave, on the columns the
// record holds (every edit of those leaves a refactorisation due, or makes
// one), they are what a factorisation would make, and the engine keeps them
// when they are a clean factorisation at its present settings.
int factor_or_keep(glp *g, bool clean) {
  const int m = g->m;
  if (clean && g->factor_head.size() == static_cast<size_t>(m) &&
      std::equal(g->factor_head.begin(), g->factor_head.end(), g->rbas) &&
      ZQI_lu_eta_size(g) == 0 && ZQI_lu_keep_factors(g) == 0) {
    spx_note_fresh_factors(g);
    return 0;
  }
  return spx_factor(g);
}

// The record's basis factorised: from the kept factors when they are of
// this heading and columns (what spx_factor leaves, without the work),
// else by spx_factor, whose result is kept while keeping is on. 0 or the
// factorisation's error; `kept` tells which factors the record now holds.
int factor_loaded_basis(glp *g, spx_loaded_factors **kept, bool clean) {
  *kept = nullptr;
  const bool keep = g->keep_loaded_factors && g->lucore == LU_CORE_SLU && g->slu &&
                    !g->prtfg_b25 && g->m > 0;
  if (keep && g->loaded && saved_factors_fit(g, *g->loaded)) {
    const int rc = slu_restore_factors(g->slu, &g->loaded->lu, g->rbas);
    if (rc == 0) {
      *kept = g->loaded;
      spx_note_fresh_factors(g);
      g->cond2est = g->loaded->cond2est;
      g->cond4est = g->loaded->cond4est;
      g->cond4_due = g->loaded->cond4_due;
      g->rcond = g->loaded->rcond;
      double piv = g->mkweps;
      if (ZQI_lu_get_dpar(g, 1103, &piv) == 0) g->mkweps = piv;
      return 0;
    }
    g->loaded->valid = false;
  }
  // Kept copies answer for the columns they were made of (a load compares
  // them); the record's own factors are kept only for a load outside that.
  if (int rc = factor_or_keep(g, clean && !keep)) return rc;
  if (keep) {
    if (!g->loaded) g->loaded = new (std::nothrow) spx_loaded_factors();
    if (g->loaded) {
      try {
        save_loaded_factors(g);
      } catch (const std::bad_alloc &) {
        g->loaded->valid = false;
      }
      if (g->loaded->valid) *kept = g->loaded;
    }
  }
  return 0;
}

// The value variable j takes into the right-hand side of zqi_calc_primal
// (superbasic values aside), as bits.
inline std::uint64_t rhs_value_bits(const glp *g, int j) {
  const int s = g->cbas[j];
  const double v = s == -1 || s == -4 ? g->clb[j] : s == -2 ? g->cub[j] : 0.0;
  return std::bit_cast<std::uint64_t>(v);
}

// The basic values of the loaded basis (zqi_calc_primal): taken from the
// kept factors' values when their inputs match, else computed and kept
// with them.
void loaded_basic_values(glp *g, spx_loaded_factors *f) {
  const int m = g->m, N = g->n + g->m;
  // The count of primal infeasibilities is left to be taken when it is read
  // (spx_record_npinf), as after a bound edit: a run counts its own.
  g->npinf_due = 1;
  if (!f || g->nsbas != 0) {
    zqi_calc_primal(g, g->x, 0, nullptr);
    return;
  }
  if (f->xb_valid && std::memcmp(f->rhs.data(), g->rhs, sizeof(double) * m) == 0) {
    // A value that differs ends the look (the values are then solved for).
    const double *const cub = g->cub;
    const std::uint64_t *const xn = f->xn.data();
    bool fixed_agree = true;
    int j = 0;
    for (; j < N; ++j) {
      const std::uint64_t v = rhs_value_bits(g, j);
      if (v != xn[j]) break;
      if (g->cbas[j] == -4 && std::bit_cast<std::uint64_t>(cub[j]) != v) fixed_agree = false;
    }
    if (j == N) {
      const bool x_fits =
          f->x_valid && f->x_scale == g->scale && f->x_nflip == g->nflip && fixed_agree;
      std::copy(f->xbar.begin(), f->xbar.end(), g->xbar);
      if (x_fits) {
        std::copy(f->x.begin(), f->x.end(), g->x);
        g->x_due = 0;
      } else {
        compsol(g, g->xbar, g->x);
      }
      return;
    }
  }
  f->xb_valid = false;
  f->x_valid = false;
  zqi_calc_primal(g, g->x, 0, nullptr);
  try {
    f->xn.resize(static_cast<size_t>(N));
    bool fixed_agree = true;
    for (int k = 0; k < N; ++k) {
      const std::uint64_t v = rhs_value_bits(g, k);
      f->xn[k] = v;
      if (g->cbas[k] == -4 && std::bit_cast<std::uint64_t>(g->cub[k]) != v) fixed_agree = false;
    }
    f->rhs.assign(g->rhs, g->rhs + m);
    f->xbar.assign(g->xbar, g->xbar + m);
    f->xb_valid = true;
    f->x.assign(g->x, g->x + N);
    f->x_scale = g->scale;
    f->x_nflip = g->nflip;
    f->x_valid = fixed_agree;
  } catch (const std::bad_alloc &) {
  }
}

// Whether the record describes ncols columns and nrows rows one to one and
// holds no state of a run that the new basis would contradict.
bool record_takes_basis(const glp *g, int nrows, int ncols) {
  if (!g->model || g->m != nrows || g->n != ncols || g->m < 1) return false;
  if (g->state & (GLP_STATE_OBJROW | GLP_STATE_SIFTING | GLP_STATE_POLISH)) return false;
  if (g->addlb || g->nshift || g->ndshift || g->objrowon) return false;
  return g->clb && g->cub && g->cbas && g->cflip && g->x && g->xbar && g->rbas;
}

}  // namespace

int spx_record_load_basis(glp *g, const int *cbas, const int *rbas, int nrows, int ncols) {
  if (!g || !cbas || !rbas || !record_takes_basis(g, nrows, ncols)) return 1;
  // Whether the factors the record holds are current for the heading they
  // were made for (the load leaves them as they are).
  const bool clean = g->wfact == WFACT_NO && !g->nobasis && g->nupd == 0 && !g->recompute;
  int nb = 0;
  if (zqi_load_basis(g, rbas, nrows, cbas, ncols, &nb) != 0 || nb != g->m) return 1;
  g->wfact = WFACT_INIT;
  spx_loaded_factors *kept = nullptr;
  if (factor_loaded_basis(g, &kept, clean) != 0) return 1;
  g->wfact = WFACT_NO;
  g->nobasis = 0;
  g->recompute = 0;
  loaded_basic_values(g, kept);
  // The record holds no solution of this basis yet: the next solve runs.
  // Its clock is left as it is: every solve on the record restarts it
  // (a re-optimisation with its limits) before anything reads it.
  g->xstat = XSTAT_CONT;
  if (g->solver) g->solver_renew = 1;
  g->services_nfact = -1;
  return 0;
}

bool spx_record_keep_present_factors(glp *g) {
  if (!g || g->lucore != LU_CORE_SLU || !g->slu || g->prtfg_b25 || !g->rbas || g->m < 1 ||
      !record_takes_basis(g, g->m, g->n) || ZQI_lu_eta_size(g) != 0 || !present_factors_reload(g))
    return false;
  if (!g->loaded) g->loaded = new (std::nothrow) spx_loaded_factors();
  if (!g->loaded) return false;
  // Already kept (a re-solve that made no pivot from a reload): the copy
  // stays, with the basic values computed on it.
  spx_loaded_factors &f = *g->loaded;
  if (saved_factors_fit(g, f) && f.lu.eps_pivcur == g->slu->eps_pivcur &&
      f.lu.eps_pivrel == g->slu->eps_pivrel && f.lu.min_rcond == g->slu->min_rcond)
    return true;
  try {
    save_loaded_factors(g);
  } catch (const std::bad_alloc &) {
    g->loaded->valid = false;
  }
  if (!g->loaded->valid) return false;
  // The condition figures as a factorisation leaves them: the two read
  // from the factors, the log-sum one as the record holds it for them.
  g->loaded->cond2est = ZQI_lu_get_condest(g, 2);
  g->loaded->rcond = ZQI_lu_get_rcond(g);
  return true;
}

// Switched off, the kept factors are forgotten but their storage stays with
// the record: a tree search switches keeping on and off around every node's
// trials, and a factor record made and freed each time cost about half a
// factorisation of a small basis.
void spx_record_keep_loaded_factors(glp *g, int on) {
  if (!g) return;
  g->keep_loaded_factors = on ? 1 : 0;
  if (!on && g->loaded) g->loaded->valid = false;
}

void spx_record_drop_loaded_factors(glp *g) {
  if (!g || !g->loaded) return;
  slu_free_saved_factors(&g->loaded->lu);
  delete g->loaded;
  g->loaded = nullptr;
}
