// Semidefinite cuts of the atomized model's product blocks (see cut_sdp.h).
//
// Coordinates enter a block's cuts only when their variable lies strictly
// inside its relaxation bounds at the point: a coordinate at a bound adds no
// negative curvature to the lifted matrix. Eigen-decompositions are kept to
// order 21: blocks of more than 20 selected coordinates are cut in random
// chunks of 15, the last chunk filled up to 15 from the earlier ones.
//
// The pairwise-product cut rests on the identity, for y in [0, 1]^s and any
// integer k, sum_{i>j} y_i y_j >= k sum_i y_i - k(k+1)/2 (the left side minus
// the right is multilinear, so its minimum over the box is at a vertex, where
// it reads (sigma - k)(sigma - k - 1)/2 >= 0). It is written in the scaled
// coordinates y_i = (x_i - L_i)/w_i throughout, so it holds for any bounds.
#include "global/cuts/cut_sdp.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "foundation/random_generators.h"
#include "global/atomize/quad_term_list.h"
#include "global/cuts/inst_cutlist.h"
#include "instruct/store.h"
#include "linalg/dense.h"
#include "mip/pool/cgraph.h"  // compare_int, the ascending int comparator
#include "model/model.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr int kMaxChunk = 20;       // largest chunk decomposed whole
constexpr int kRandomChunk = 15;    // chunk size of the random split
constexpr int kSdpTraceBit = 16384; // ZQ_IPARAM_GOP_PRINTLEVEL bit of the diagnostic file

const QuadTermList *block_list(const ZQmodel *amodel) {
  if (!amodel || !amodel->instr) return nullptr;
  const QuadTermList *q = amodel->instr->quad_terms.list;
  return q && q->nblocks > 0 ? q : nullptr;
}

double feastol(ZQmodel *cmodel) {
  double t = 1e-6;
  model_get_dou_param(cmodel, ZQ_DPARAM_NLP_FEASTOL, &t);
  return t;
}

// The diagnostic file of a chunk, under its print-level bit only: one file
// per thread ("test.log" for the first thread that writes one, then
// "test-1.log", ...), never through a symbolic link.
FILE *open_diagnostic(ZQmodel *cmodel) {
  int print = 0;
  model_get_int_param(cmodel, ZQ_IPARAM_GOP_PRINTLEVEL, &print);
  if (!(print & kSdpTraceBit)) return nullptr;
  static std::atomic<int> next{0};
  thread_local int ordinal = next++;
  char name[32];
  if (ordinal == 0)
    std::snprintf(name, sizeof name, "test.log");
  else
    std::snprintf(name, sizeof name, "test-%d.log", ordinal);
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE *f = ::fdopen(fd, "w");
  if (!f) ::close(fd);
  return f;
}

void write_diagnostic(ZQmodel *cmodel, const QuadTermBlock &b, int c, const int *chunk,
                      const double *M, const double *W, const double *Z) {
  FILE *f = open_diagnostic(cmodel);
  if (!f) return;
  std::fprintf(f, "%d\n", c);
  for (int i = 0; i < c; ++i) {
    const int x = b.slots[static_cast<size_t>(chunk[i])];
    std::fprintf(f, "%d %f %f\n", chunk[i], cmodel->lb[x], cmodel->ub[x]);
  }
  std::fprintf(f, "\n");
  for (int i = 0; i < c; ++i)
    for (int j = 0; j <= i; ++j) {
      const int slot = quad_block_slot(b.size, chunk[j], chunk[i]);
      std::fprintf(f, "%d %d %d %d\n", i, j, slot, b.slots[static_cast<size_t>(slot)]);
    }
  const int d = c + 1;
  for (const double *A : {M, Z}) {
    for (int i = 0; i < d; ++i) {
      for (int j = 0; j < d; ++j) std::fprintf(f, "%f ", A[i * d + j]);
      std::fprintf(f, "\n");
    }
    if (A == M) {
      for (int i = 0; i < d; ++i) std::fprintf(f, "%f ", W[i]);
      std::fprintf(f, "\n");
    }
  }
  std::fclose(f);
}

// Appends a cut as a row of the relaxation model, then records it in the
// atomic model's list with that row as its status.
int add_cut(ZQmodel *cmodel, ZQmodel *amodel, int kind, int k, const QuadTermBlock &b,
            const std::vector<double> &coef, double rhs) {
  const int row = cmodel->ncons;
  if (int rc = addConstraint_SDPCUT(cmodel, b.length, 'G', coef.data(), b.slots.data(), rhs))
    return rc;
  InstCutlist *l = inst_cutlist_get(amodel);
  if (!l) return ZQERR_OUT_OF_MEMORY;
  return AppendInstCutlist(l, kind, k, 'G', rhs, b.length, coef.data(), row, nullptr);
}

}  // namespace

// The chunks of a block of s > 20 selected coordinates: random chunks of 15
// while more than 20 remain, then the rest, filled up to 15 round robin
// from the full chunks; each chunk sorted ascending.
std::vector<std::vector<int>> sdp_random_chunks(RG *rg, const std::vector<int> &selected) {
  const int s = static_cast<int>(selected.size());
  std::vector<int> perm(static_cast<size_t>(s));
  if (rg) {
    zq_randperm(rg, s, perm.data());
  } else {
    for (int i = 0; i < s; ++i) perm[static_cast<size_t>(i)] = i + 1;
  }
  std::vector<std::vector<int>> chunks;
  int at = 0;
  while (s - at > kMaxChunk) {
    std::vector<int> ch;
    for (int i = 0; i < kRandomChunk; ++i) ch.push_back(selected[static_cast<size_t>(perm[at++] - 1)]);
    chunks.push_back(std::move(ch));
  }
  std::vector<int> last;
  while (at < s) last.push_back(selected[static_cast<size_t>(perm[at++] - 1)]);
  const size_t full = chunks.size();
  for (size_t pos = 0; last.size() < kRandomChunk && pos < kRandomChunk; ++pos)
    for (size_t ch = 0; ch < full && last.size() < kRandomChunk; ++ch)
      last.push_back(chunks[ch][pos]);
  chunks.push_back(std::move(last));
  for (auto &ch : chunks) std::qsort(ch.data(), ch.size(), sizeof(int), compare_int);
  return chunks;
}

int addConstraint_SDPCUT(ZQmodel *cmodel, int n, char sense, const double *coef, const int *vars,
                         double rhs) {
  constexpr double kEps = 2.220446049250313e-16;
  std::vector<int> where, cols;
  std::vector<double> vals;
  try {
    where.assign(static_cast<size_t>(std::max(cmodel->nvars, 1)), -1);
    cols.reserve(static_cast<size_t>(n));
    vals.reserve(static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int i = 0; i < n; ++i) {
    if (!(std::fabs(coef[i]) > kEps)) continue;
    const int j = vars[i];
    if (j < 0 || j >= cmodel->nvars) return ZQERR_INTERNAL_ERROR;
    if (where[static_cast<size_t>(j)] < 0) {
      where[static_cast<size_t>(j)] = static_cast<int>(cols.size());
      cols.push_back(j);
      vals.push_back(coef[i]);
    } else {
      vals[static_cast<size_t>(where[static_cast<size_t>(j)])] += coef[i];
    }
  }
  const int beg[2] = {0, static_cast<int>(cols.size())};
  return ZQaddConstraints(cmodel, 1, &sense, nullptr, beg, vals.data(), cols.data(), &rhs);
}

int AddSDPCut_block(ZQmodel *cmodel, ZQmodel *amodel, int k, int c, const int *chunk, double *M,
                    double *Z, double *W, const double *tgc_pt) {
  const QuadTermList *q = block_list(amodel);
  if (!q || k < 0 || k >= q->nblocks || c < 1) return 0;
  const QuadTermBlock &b = q->blocks[static_cast<size_t>(k)];
  const int d = c + 1;
  for (int i = 0; i < c; ++i) {
    for (int j = 0; j <= i; ++j) {
      const int v = b.slots[static_cast<size_t>(quad_block_slot(b.size, chunk[j], chunk[i]))];
      M[i * d + j] = M[j * d + i] = tgc_pt[v];
    }
    M[c * d + i] = M[i * d + c] = tgc_pt[b.slots[static_cast<size_t>(chunk[i])]];
  }
  M[c * d + c] = 1.0;
  if (int rc = eigen_value_decomposition(d, 'U', M, W, Z)) return rc < 0 ? ZQERR_INTERNAL_ERROR : rc;
  write_diagnostic(cmodel, b, c, chunk, M, W, Z);
  std::vector<double> coef;
  try {
    coef.resize(static_cast<size_t>(b.length));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int j = 0; j < c; ++j) {
    if (W[0] > -0.01 || (j > 0 && W[j] > -0.1)) break;
    const double *z = Z + static_cast<size_t>(j) * d;
    std::fill(coef.begin(), coef.end(), 0.0);
    for (int i = 0; i < c; ++i) {
      const int vi = chunk[i];
      coef[static_cast<size_t>(vi)] += 2 * z[c] * z[i];
      for (int h = 0; h < i; ++h)
        coef[static_cast<size_t>(quad_block_slot(b.size, chunk[h], vi))] += 2 * z[i] * z[h];
      coef[static_cast<size_t>(quad_block_slot(b.size, vi, vi))] += z[i] * z[i];
    }
    if (int rc = add_cut(cmodel, amodel, 2, k, b, coef, -(z[c] * z[c]))) return rc;
  }
  return 0;
}

int addOffDiagnolTermCut(ZQmodel *cmodel, ZQmodel *amodel, int k, int s, const int *selected,
                         const double *tgc_pt) {
  const QuadTermList *q = block_list(amodel);
  if (!q || k < 0 || k >= q->nblocks || s < 1) return 0;
  const QuadTermBlock &b = q->blocks[static_cast<size_t>(k)];
  const VariableTable &vt = amodel->instr->vars;
  auto var = [&](int local) { return b.slots[static_cast<size_t>(local)]; };
  std::vector<double> L(static_cast<size_t>(s)), w(static_cast<size_t>(s));
  double S = 0;
  for (int i = 0; i < s; ++i) {
    const int x = var(selected[i]);
    L[i] = vt.lb[static_cast<size_t>(x)];
    w[i] = vt.ub[static_cast<size_t>(x)] - L[i];
    if (!(w[i] > 0) || !std::isfinite(w[i])) return 0;  // no scaling without a finite width
    S += (tgc_pt[x] - L[i]) / w[i];
  }
  const double kk = std::floor(S);
  double T = 0, G = -kk * (kk + 1) / 2;
  for (int i = 0; i < s; ++i)
    for (int j = 0; j < i; ++j) {
      const int lo = std::min(selected[i], selected[j]), hi = std::max(selected[i], selected[j]);
      const int X = b.slots[static_cast<size_t>(quad_block_slot(b.size, lo, hi))];
      const double ww = w[i] * w[j];
      T += (tgc_pt[X] - tgc_pt[var(selected[j])] * L[i] - tgc_pt[var(selected[i])] * L[j]) / ww;
      G -= L[i] * L[j] / ww;
    }
  if (feastol(cmodel) + T > kk * S + G) return 0;
  // T - k S >= G with S = sum (x_i - L_i)/w_i: -k/w_i at x_i and the shift
  // k L_i / w_i moved to the right-hand side.
  std::vector<double> coef(static_cast<size_t>(b.length), 0.0);
  double rhs = G;
  for (int i = 0; i < s; ++i) {
    coef[static_cast<size_t>(selected[i])] -= kk / w[i];
    rhs -= kk * L[i] / w[i];
  }
  for (int i = 0; i < s; ++i)
    for (int j = 0; j < i; ++j) {
      const int lo = std::min(selected[i], selected[j]), hi = std::max(selected[i], selected[j]);
      const double ww = w[i] * w[j];
      coef[static_cast<size_t>(quad_block_slot(b.size, lo, hi))] += 1 / ww;
      coef[static_cast<size_t>(selected[i])] -= L[j] / ww;
      coef[static_cast<size_t>(selected[j])] -= L[i] / ww;
    }
  return add_cut(cmodel, amodel, 0, k, b, coef, rhs);
}

int AddSDPCut(ZQmodel *cmodel, ZQmodel *amodel, const double *tgc_pt) {
  const QuadTermList *q = block_list(amodel);
  if (!q || !cmodel || !tgc_pt) return 0;
  const double t = feastol(cmodel);
  std::vector<double> M, Z, W;
  try {
    M.resize((kMaxChunk + 1) * (kMaxChunk + 1));
    Z.resize(M.size());
    W.resize(kMaxChunk + 1);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int k = 0; k < q->nblocks; ++k) {
    const QuadTermBlock &b = q->blocks[static_cast<size_t>(k)];
    std::vector<int> selected;
    for (int m = 0; m < b.size; ++m) {
      const int x = b.slots[static_cast<size_t>(m)];
      if (tgc_pt[x] - cmodel->lb[x] >= t && cmodel->ub[x] - tgc_pt[x] >= t) selected.push_back(m);
    }
    const int s = static_cast<int>(selected.size());
    if (s == 0) continue;
    if (int rc = addOffDiagnolTermCut(cmodel, amodel, k, s, selected.data(), tgc_pt)) return rc;
    if (s <= kMaxChunk) {
      if (int rc = AddSDPCut_block(cmodel, amodel, k, s, selected.data(), M.data(), Z.data(),
                                   W.data(), tgc_pt))
        return rc;
      continue;
    }
    for (const auto &ch : sdp_random_chunks(q->generator, selected))
      if (int rc = AddSDPCut_block(cmodel, amodel, k, static_cast<int>(ch.size()), ch.data(),
                                   M.data(), Z.data(), W.data(), tgc_pt))
        return rc;
  }
  return 0;
}

int put_back_sdp_cut(ZQmodel *cmodel, ZQmodel *amodel, const CutEntry &e, int *row) {
  *row = -1;
  const QuadTermList *q = block_list(amodel);
  if (!q || e.kind != 2 || e.index < 0 || e.index >= q->nblocks) return 0;
  const QuadTermBlock &b = q->blocks[static_cast<size_t>(e.index)];
  if (e.ncoef != b.length) return 0;
  const int r = cmodel->ncons;
  if (int rc = addConstraint_SDPCUT(cmodel, b.length, e.sense, e.coef, b.slots.data(), e.rhs))
    return rc;
  *row = r;
  return 0;
}
