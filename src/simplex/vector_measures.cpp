// Norms and extremes of dense and sparse vectors, and 64-bit fingerprints
// of a basis and of LP data.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/byte_hash.h"
#include "model/model.h"
#include "simplex/glp.h"

namespace {

enum class elem { none, i32, f64 };

elem kind_of(const char *type) {
  if (type && std::strcmp(type, "int") == 0) return elem::i32;
  if (type && std::strcmp(type, "double") == 0) return elem::f64;
  return elem::none;
}

double at(const void *v, elem k, int i) {
  return k == elem::i32 ? static_cast<const int *>(v)[i] : static_cast<const double *>(v)[i];
}

// Values of a work vector selected by its entry count.
int sp_count(const svec *v, int n) { return v->nnz < 0 ? n : v->nnz; }

}  // namespace

double vec_normp(const void *v, int n, const char *type, double p) {
  elem k = kind_of(type);
  double sum = 0;
  if (k != elem::none && v)
    for (int i = 0; i < n; ++i) sum += std::pow(at(v, k, i), p);
  return std::pow(sum, 1.0 / p);
}

double vecmax(const void *v, int n, const char *type) {
  elem k = kind_of(type);
  double r = -1e50;
  if (k != elem::none && v)
    for (int i = 0; i < n; ++i) r = std::fmax(r, at(v, k, i));
  return r;
}

double vecmin(const void *v, int n, const char *type) {
  elem k = kind_of(type);
  double r = 1e50;
  if (k != elem::none && v)
    for (int i = 0; i < n; ++i) r = std::fmin(r, at(v, k, i));
  return r;
}

double vec_absmax(const void *v, int n, const char *type, int skipzeros) {
  elem k = kind_of(type);
  double r = -1e50;
  if (k != elem::none && v)
    for (int i = 0; i < n; ++i) {
      double x = at(v, k, i);
      if (skipzeros && x == 0) continue;
      r = std::fmax(r, std::fabs(x));
    }
  return r;
}

double vec_absmin(const void *v, int n, const char *type, int skipzeros) {
  elem k = kind_of(type);
  double r = 1e50;
  if (k != elem::none && v)
    for (int i = 0; i < n; ++i) {
      double x = at(v, k, i);
      if (skipzeros && x == 0) continue;
      r = std::fmin(r, std::fabs(x));
    }
  return r;
}

double zqi_spvec_norminf(const svec *v, int n) {
  double r = 0;
  int cnt = sp_count(v, n);
  for (int k = 0; k < cnt; ++k) r = std::fmax(r, std::fabs(v->val[k]));
  return r;
}

double zqi_spvec_norm2(const svec *v, int n) {
  double s = 0;
  int cnt = sp_count(v, n);
  for (int k = 0; k < cnt; ++k) s += v->val[k] * v->val[k];
  return std::sqrt(s);
}

double dbg_svec_norm(const svec *v, int n, const char *path, const char *mode) {
  double s = 0;
  int cnt = sp_count(v, n);
  for (int k = 0; k < cnt; ++k) s += v->val[k] * v->val[k];
  if (path) {
    const char *base = spx_base_name(path);  // debug files stay in the current directory
    if (FILE *f = base[0] ? std::fopen(base, mode ? mode : "w") : nullptr) {
      std::fprintf(f, "norm=%30.11f\n", std::sqrt(s));
      std::fclose(f);
    }
  }
  return s;
}

uint64_t simhist_hash(glp *g, const int *stat) {
  if (!stat) stat = g->cbas;
  const int n = g->n, N = g->n + g->m;
  int k = 0;
  for (int j = 0; j < N && k < n; ++j)
    if (stat[j] < 0) g->iwork_n[k++] = stat[j];
  for (; k < n; ++k) g->iwork_n[k] = 0;
  return zqi_hash64(g->iwork_n, sizeof(int) * static_cast<size_t>(n));
}

uint64_t zqi_lpdata_hash(const void *record, int mode) {
  if (!record) return 0;
  std::vector<uint64_t> parts;
  if (mode == 1) {
    const ZQmodel *md = static_cast<const ZQmodel *>(record);
    const int n = md->nvars, m = md->ncons, nz = md->nnz;
    int pl = md->SplexPam_ ? md->SplexPam_->lp_printlevel : 0;
    auto add = [&](const char *label, const void *p, size_t bytes) {
      uint64_t h = zqi_hash64(p, bytes);
      parts.push_back(h);
      if (pl > 15)
        ZQlogmod(const_cast<ZQmodel *>(md), 1, label, static_cast<unsigned long long>(h));
    };
    add("\nc : %llx,", md->cost, sizeof(double) * n);
    add("b : %llx,", md->rhs, sizeof(double) * m);
    add("l : %llx,", md->lb, sizeof(double) * n);
    add("u : %llx,", md->ub, sizeof(double) * n);
    if (md->rng_val) add("r: %llx,", md->rng_val, sizeof(double) * m);
    add("\nA : %llx,", md->acoef, sizeof(double) * nz);
    add("kA: %llx,", md->acol_beg, sizeof(int) * (n + 1));
    add("iA: %llx,", md->arow, sizeof(int) * nz);
    add("e : %llx,", md->contype, static_cast<size_t>(m));
    add("O : %llx,", &md->objconst, sizeof(double));
  } else {
    const glp *g = static_cast<const glp *>(record);
    const int n = g->n, m = g->m, N = n + m;
    parts.push_back(zqi_hash64(g->objv, sizeof(double) * N));
    parts.push_back(zqi_hash64(g->rhs, sizeof(double) * m));
    if (g->rscal) parts.push_back(zqi_hash64(g->rscal, sizeof(double) * m));
    if (g->cscal) parts.push_back(zqi_hash64(g->cscal, sizeof(double) * n));
    parts.push_back(zqi_hash64(g->clb0, sizeof(double) * N));
    uint64_t last = zqi_hash64(g->cub0, sizeof(double) * N);
    parts.push_back(last);
    uint32_t pc = 1031, pb = 19;
    for (int j = 0; j < n; ++j) {
      const lu_spcol &c = g->col[j];
      zqi_hash64_u(c.val, sizeof(double) * c.len, &pc, &pb);
      last = zqi_hash64_u(c.ind, sizeof(int) * c.len, &pc, &pb);
    }
    parts.push_back(last);
  }
  return zqi_hash64(parts.data(), sizeof(uint64_t) * parts.size());
}
