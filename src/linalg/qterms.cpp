// Convexity classification of quadratic blocks: structural tests on the
// stored entries first, the inertia of a block L D L' factorisation of Q (or
// of -Q) for the rest.
#include "linalg/qterms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "linalg/xsf_factor.h"
#include "tarvo.h"

// Classes 2 to 5 share their numbers with the QTYPE values; any other class, 0 or 7 for example,
// becomes 1, indefinite.
int zqi_map_xsf_type(int t) { return (t >= 2 && t <= 5) ? t : 1; }

// Cheap tests on signs and structure settle what they can; only a block with real coupling between
// its variables is factorised. The marker array holds 1-based local numbers meanwhile, with 0 for
// a variable not yet met, which is why it must arrive zeroed and why the exits below call clear().
int zqi_classify_qblock(int e, const int *first, const int *second, const double *value,
                        int *marker, int *type) {
  *type = QTYPE_NONE;
  if (e <= 0) return 0;  // no entries: no quadratic terms to classify
  // Local numbers of the first indices, in group order.
  std::vector<int> vars;
  int md = 0, pd = 0, zd = 0, nd = 0;
  for (int t = 0; t < e; ++t) {
    if (marker[first[t]] == 0) {
      vars.push_back(first[t]);
      marker[first[t]] = static_cast<int>(vars.size());
    }
    if (first[t] == second[t]) {
      ++md;
      if (value[t] > 0)
        ++pd;
      else if (value[t] < 0)
        ++nd;
      else
        ++zd;
    }
  }
  const int k = static_cast<int>(vars.size());
  auto clear = [&]() {
    for (int v : vars) marker[v] = 0;
  };
  // Only first indices were numbered. A second index without a number has no diagonal entry
  // either, since that entry would have listed it as a first index.
  for (int t = 0; t < e; ++t)
    if (marker[second[t]] == 0) {
      clear();
      *type = QTYPE_INDEFINITE;
      return 0;
    }
  // Diagonal entries of both signs, such as 2 and -1, already give x'Qx both signs on unit
  // vectors, so no factorisation is needed.
  if (k != md || (pd > 0 && nd > 0)) {
    clear();
    *type = QTYPE_INDEFINITE;
    return 0;
  }
  // A zero diagonal entry is allowed, but then its variable must not be
  // coupled to any other: a zero pivot with a nonzero off-diagonal entry
  // makes the block indefinite. Uncoupled zero-diagonal variables are left
  // out of the factorisation and make a definite remainder semidefinite.
  const double s = nd == 0 ? 1.0 : -1.0;
  std::vector<double> diag(k + 1, 0.0);
  for (int t = 0; t < e; ++t)
    if (first[t] == second[t]) diag[marker[first[t]]] = value[t];
  for (int t = 0; t < e; ++t)
    if (first[t] != second[t] && value[t] != 0.0 &&
        (diag[marker[first[t]]] == 0.0 || diag[marker[second[t]]] == 0.0)) {
      // With diagonals 0 and 3 and coupling 1, the 2 by 2 minor is 0 * 3 - 1 * 1 = -1, which no
      // semidefinite matrix can have.
      clear();
      *type = QTYPE_INDEFINITE;
      return 0;
    }
  // Local numbers of the variables kept (nonzero diagonal), 1-based.
  std::vector<int> keep(k + 1, 0);
  // Diagonals 2, 0, 5 give keep = 1, 0, 2 and kk = 2, so the kept variables are numbered without
  // gaps.
  int kk = 0, ekept = 0;
  for (int c = 1; c <= k; ++c)
    if (diag[c] != 0.0) keep[c] = ++kk;
  for (int t = 0; t < e; ++t)
    if (keep[marker[first[t]]] && keep[marker[second[t]]] &&
        (first[t] == second[t] || value[t] != 0.0))
      ++ekept;
  // As many kept entries as kept variables means that only diagonal entries remain, and their
  // common sign decides the class. An all-zero block also ends here, with kk = 0, as positive
  // semidefinite.
  if (ekept == kk) {
    clear();
    if (s > 0)
      *type = zd == 0 ? QTYPE_POSDEF : QTYPE_POSSEMIDEF;
    else
      *type = zd == 0 ? QTYPE_NEGDEF : QTYPE_NEGSEMIDEF;
    return 0;
  }
  std::vector<int> ptr(kk + 1, 0), rows;
  std::vector<double> vals;
  rows.reserve(ekept);
  vals.reserve(ekept);
  // One triangle in a fixed orientation (row >= column in the kept local
  // numbers), whatever the order of the groups, so that the constructor
  // completes it to the full symmetric matrix.
  std::vector<std::vector<std::pair<int, double>>> cols(kk);
  for (int t = 0; t < e; ++t) {
    const int a = keep[marker[first[t]]], b = keep[marker[second[t]]];
    if (!a || !b || (first[t] != second[t] && value[t] == 0.0)) continue;
    // An entry between kept variables 3 and 1 goes to column 0, row 2. Multiplying by s turns a
    // block with a negative diagonal into -Q, so the factorisation always sees positive diagonal
    // entries.
    cols[std::min(a, b) - 1].emplace_back(std::max(a, b) - 1, s * value[t]);
  }
  for (int c = 0; c < kk; ++c) {
    // The groups may come in any order. Sorting puts the rows of each column in ascending order,
    // with the diagonal first because no row lies above it.
    std::sort(cols[c].begin(), cols[c].end(),
              [](const auto &x, const auto &y) { return x.first < y.first; });
    for (auto &en : cols[c]) {
      rows.push_back(en.first);
      vals.push_back(en.second);
    }
    ptr[c + 1] = static_cast<int>(rows.size());
  }
  // The local numbers are no longer needed, and clearing them here leaves the marker zeroed on the
  // error return below too.
  clear();
  int err = 0, cls = 1;
  xsf_spmat *m = xsf_spmat_new(kk, kk, rows.data(), ptr.data(), vals.data(), &err);
  xsf_factor *f = nullptr;
  if (m) f = xsf_ldlblk_new(m, kk, &err);
  // Each step runs only while err is zero, and the disposals come before the error is tested, so a
  // failed factorisation releases its objects as well. On an error *type stays QTYPE_NONE.
  if (!err) err = xsf_ldlblk_symfact(f, 0);
  if (!err) err = xsf_ldlblk_numfact(f, nullptr, &cls);
  xsf_ldlblk_dispose(&f);
  xsf_spmat_dispose(&m);
  if (err) return zqi_map_xsf_err(err);
  int t = zqi_map_xsf_type(cls);
  // Left-out zero diagonals first weaken definite to semidefinite, then the sign is turned back if
  // -Q was factorised. Diagonals -2, -3, 0 with coupling 1 between the first two: -Q is positive
  // definite (2), becomes 4, then 5, negative semidefinite.
  if (zd > 0) t = t == 2 ? 4 : t == 3 ? 5 : t;
  if (s < 0) t = t == 2 ? 3 : t == 4 ? 5 : t == 3 ? 2 : t == 5 ? 4 : t;
  *type = t;
  return 0;
}

// Entries (0,0,2), (0,1,1), (1,1,3) with x = (1, 2) give y = (4, 7). y is zeroed before x is read,
// so they must not overlap.
void cla_CalcQx(int nnz, const double *values, const int *first, const int *second, int n,
                const double *x, double *y, int *iwork) {
  for (int i = 0; i < n; ++i) y[i] = 0.0;
  int *marks = iwork + 2 * n, *touched = iwork + 3 * n;
  int nt = 0;
  for (int k = 0; k < nnz; ++k) {
    const int i = first[k], j = second[k];
    const double v = values[k];
    y[i] += v * x[j];
    // The mirrored entry of the other triangle; a diagonal entry has none and must count once.
    if (i != j) y[j] += v * x[i];
    if (!marks[i] && nt < n) {
      marks[i] = 1;
      touched[nt++] = i;
    }
    if (!marks[j] && nt < n) {
      marks[j] = 1;
      touched[nt++] = j;
    }
  }
  // Clearing through the touched list avoids a sweep over all n marks and leaves them zero for the
  // next call with this workspace.
  for (int t = 0; t < nt; ++t) marks[touched[t]] = 0;
}

void cla_CalcxQx(int nnz, const double *values, const int *first, const int *second, int n,
                 const double *x, double *result, int *iwork, int offset) {
  double s = 0.0;
  int *marks = iwork + 2 * n, *touched = iwork + 3 * n;
  int nt = 0;
  for (int k = 0; k < nnz; ++k) {
    const int i = first[k], j = second[k];
    const double t = values[k] * x[offset + i] * x[offset + j];
    // An off-diagonal entry stands for both triangles and counts twice. The block above with x =
    // (1, 2) gives 2 + 4 + 12 = 18.
    s += i == j ? t : 2.0 * t;
    if (!marks[i] && nt < n) {
      marks[i] = 1;
      touched[nt++] = i;
    }
  }
  for (int t = 0; t < nt; ++t) marks[touched[t]] = 0;
  *result = s;
}

// The text lives in one static buffer that the next call overwrites, so copy it if it must last.
// Type 0 also reads "indefinite"; a caller that cares must test for it first.
const char *zqi_qtype(int type) {
  static char buf[32];
  const char *t = type == 2   ? "positive definite"
                  : type == 3 ? "negative definite"
                  : type == 4 ? "positive semidefinite"
                  : type == 5 ? "negative semidefinite"
                              : "indefinite";
  std::snprintf(buf, sizeof buf, "%s", t);
  return buf;
}

// Uses a static buffer of its own, again overwritten by the next call.
const char *zqi_eigs_msg(int info) {
  static char buf[255];
  const char *t;
  switch (info) {
    case 0:
      t = "Normal exit.";
      break;
    case 1:
      t = "Maximum number of iterations taken.\nAll possible eigenvalues of OP has been found. "
          "IPARAM(5)\nreturns the number of wanted converged Ritz values.\n";
      break;
    case 2:
      t = "No longer an informational error. Deprecated starting\nwith release 2 of ARPACK.";
      break;
    case 3:
      t = "No shifts could be applied during a cycle of the\nImplicitly restarted Arnoldi "
          "iteration. One possibility\nis to increase the size of NCV relative to NEV.\nSee "
          "remark 4 below.";
      break;
    case -1:
      t = "N must be positive.";
      break;
    case -2:
      t = "NEV must be positive.";
      break;
    case -3:
      t = "NCV must be greater than NEV and less than or equal to N.";
      break;
    case -4:
      t = "The maximum number of Arnoldi update iterations allowedmust be greater than zero.";
      break;
    case -5:
      t = "WHICH must be one of 'LM', 'SM', 'LA', 'SA' or 'BE'.";
      break;
    case -6:
      t = "BMAT must be one of 'I' or 'G'.";
      break;
    case -7:
      t = "Length of private work array WORKL is not sufficient.";
      break;
    case -8:
      t = "Error return from trid. eigenvalue calculation;Informatinal error from LAPACK "
          "routine dsteqr.";
      break;
    case -9:
      t = "Starting vector is zero.";
      break;
    case -10:
      t = "IPARAM(7) must be 1,2,3,4,5.";
      break;
    case -11:
      t = "IPARAM(7) = 1 and BMAT = 'G' are incompatable.";
      break;
    case -12:
      t = "IPARAM(1) must be equal to 0 or 1.";
      break;
    case -13:
      t = "NEV and WHICH = 'BE' are incompatable.";
      break;
    case -9999:
      t = "Could not build an Arnoldi factorization.\nIPARAM(5) returns the size of the current "
          "Arnoldi\nfactorization. The user is advised to check that\nenough workspace and array "
          "storage has been allocated.";
      break;
    default:
      t = "Unknown ARPACK error";
      break;
  }
  // snprintf cuts the text at 254 characters, so a longer message would lose its end.
  std::snprintf(buf, sizeof buf, "%s", t);
  return buf;
}
