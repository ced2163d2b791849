// Diagonal shifts of a quadratic block and the eigenvalue estimates of a
// block and of a simplex basis.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "linalg/qterms.h"
#include "tarvo.h"

// Two passes, so that a refusal leaves the values untouched: the first counts stored diagonal
// entries (d) and distinct variables (v), the second changes the diagonal. Entries (0,0), (0,1),
// (1,1) give d = v = 2 and pass; without (1,1), d = 1 and v = 2 refuse the block. The slot is
// overwritten, so reset a shift in force before adding another.
int linalg_qblock_add_shift(linalg_qblock *b, int n, double x) {
  try {
    std::vector<char> seen(static_cast<size_t>(n) + 1, 0);
    int d = 0, v = 0;
    for (int t = 0; t < b->nnz; ++t) {
      if (b->first[t] == b->second[t]) ++d;
      for (int idx : {b->first[t], b->second[t]})
        if (!seen[idx]) {
          seen[idx] = 1;
          ++v;
        }
    }
    if (d != v) return ZQERR_NOT_SUPPORTED;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int t = 0; t < b->nnz; ++t)
    if (b->first[t] == b->second[t]) b->value[t] += x;
  *b->shift_slot = x;
  return 0;
}

void linalg_qblock_reset_shift(linalg_qblock *b) {
  const double s = *b->shift_slot;
  if (s != 0.0)
    for (int t = 0; t < b->nnz; ++t)
      if (b->first[t] == b->second[t]) b->value[t] -= s;
  *b->shift_slot = 0.0;
}

namespace {

// iwork must hold 4n ints, the workspace that cla_CalcQx divides into quarters.
struct QOp {
  const linalg_qblock *b;
  int n;
  std::vector<int> iwork;
  static void apply(void *d, const double *x, double *y) {
    QOp *o = static_cast<QOp *>(d);
    cla_CalcQx(o->b->nnz, o->b->value, o->b->first, o->b->second, o->n, x, y, o->iwork.data());
  }
};

// Puts the block back as the caller handed it: the shift then in force and
// the diagonal it implies.
struct ShiftRestore {
  linalg_qblock *b;
  int n;
  double entry_shift;
  ~ShiftRestore() {
    // With equal slots the diagonal already carries the entry shift. Otherwise the shift in force
    // comes off first: with 0.5 on entry and deps now, the diagonal loses deps and regains 0.5.
    if (*b->shift_slot == entry_shift) return;
    linalg_qblock_reset_shift(b);
    if (entry_shift != 0.0) linalg_qblock_add_shift(b, n, entry_shift);
  }
};

struct BOp {
  int m;
  const int *header, *colbeg, *rowind;
  const double *val;
  static void apply(void *d, const double *x, double *y) {
    const BOp *o = static_cast<const BOp *>(d);
    linalg_calc_Bx(o->m, o->header, o->colbeg, o->rowind, o->val, x, y);
  }
};

}  // namespace

int linalg_qblock_eigs(linalg_qblock *b, int n, const char *which, double *evals, double *evecs,
                       int nev, int ncv, double tol, int maxit, int trace, linalg_log_fn log,
                       void *log_data) {
  if (!b || !evals) return ZQERR_ILLEGAL_NULL_POINTER;
  // Built after the null test because it reads the slot, and before any work so that its
  // destructor runs on every later return.
  ShiftRestore guard{b, n, *b->shift_slot};
  try {
    QOp op{b, n, std::vector<int>(4 * static_cast<size_t>(n > 0 ? n : 1), 0)};
    int nconv = 0;
    const int rc = linalg_sym_eigs(n, QOp::apply, &op, which, evals, evecs, nev, ncv, tol, maxit,
                                   trace, &nconv);
    // Only the iteration limit leads on to the recovery; success and other errors go straight
    // back.
    if (rc != ZQERR_ITER_LIMIT) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  // Singularity recovery: a small positive shift that makes the block
  // semidefinite shows that the wanted eigenvalue is zero up to the shift.
  if (nev <= 0) nev = 4;
  std::vector<int> marker(static_cast<size_t>(n) + 1, 0);
  double deps = 3.14159265358979e-07;
  char text[96];
  auto say = [&](const char *t) {
    if (log) log(log_data, t);
  };
  // The shift doubles from about 3.14e-7; the twelfth and last is about 6.43e-4, whose double
  // passes 0.001.
  for (int tries = 0; tries < 12 && deps < 0.001 * 2; ++tries, deps *= 2.0) {
    std::snprintf(text, sizeof text, "\nTrying to recover from singularity (deps:%g), ", deps);
    say(text);
    // Each try starts from the unshifted diagonal, so the shifts do not add up. The first reset
    // also removes a shift the caller had in force, which the guard puts back.
    linalg_qblock_reset_shift(b);
    if (linalg_qblock_add_shift(b, n, deps)) break;
    int type = 0;
    if (zqi_classify_qblock(b->nnz, b->first, b->second, b->value, marker.data(), &type)) break;
    if (type == QTYPE_POSDEF || type == QTYPE_POSSEMIDEF) {
      say("ok. ");
      evals[0] = -deps;
      for (int j = 1; j < nev; ++j) evals[j] = 0.0;
      if (evecs) std::memset(evecs, 0, sizeof(double) * static_cast<size_t>(nev) * n);
      return 0;
    }
    std::snprintf(text, sizeof text, "(type: %d). ", type);
    say(text);
    if (deps * 2.0 >= 0.001) break;
  }
  return ZQERR_ITER_LIMIT;
}

void linalg_calc_Bx(int m, const int *header, const int *colbeg, const int *rowind,
                    const double *val, const double *x, double *y) {
  // y is cleared before x is read, so the two arrays must not overlap.
  for (int i = 0; i < m; ++i) y[i] = 0.0;
  for (int i = 0; i < m; ++i) {
    const int j = header[i];
    const double xi = x[i];
    if (xi == 0.0) continue;
    for (int k = colbeg[j]; k < colbeg[j + 1]; ++k) y[rowind[k]] += val[k] * xi;
  }
}

int linalg_basis_eigs(int m, const int *header, const int *colbeg, const int *rowind,
                      const double *val, const char *which, double *evals_re, double *evals_im,
                      double *evecs, int nev, int ncv, double tol, int maxit, int trace) {
  BOp op{m, header, colbeg, rowind, val};
  int nconv = 0;
  return linalg_gen_eigs(m, BOp::apply, &op, which, evals_re, evals_im, evecs, nev, ncv, tol, maxit,
                         trace, &nconv);
}
