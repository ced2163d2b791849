// Second-order vectors. In the interpreter's second-order kind every stack
// slot carries a vector over the row's n nonlinear variables (positions):
// element 0 its kind (0 constant, 1 general, p + 2 the plain variable at
// position p), element 1 the value, then the gradient, the packed lower
// triangle of the Hessian (i >= j at n + i(i+1)/2 + j + 2) and at level 3
// the packed third derivatives. Each slot also has a chain of the positions
// it depends on (term-pool slots, positions strictly decreasing), so an
// operator's work is proportional to the pairs of positions its operands
// touch, not to n squared. The general chain rule here serves every
// operator: it reads the operands' derivatives, combines them with the
// operator's partials and writes the result over the first operand.
#include <algorithm>
#include <new>

#include "instruct/deriv.h"

namespace {

// Packed indexes over n positions.
inline size_t idx1(int i) { return static_cast<size_t>(2 + i); }
inline size_t idx2(int n, int i, int j) { return static_cast<size_t>(2 + n + i * (i + 1) / 2 + j); }
inline size_t idx3(int n, int i, int j, int k) {
  return static_cast<size_t>(2 + n + n * (n + 1) / 2 + i * (i + 1) * (i + 2) / 6 + j * (j + 1) / 2 +
                             k);
}

// Union of the operands' chains (decreasing positions) with each operand's
// membership and first derivatives; returns the union size.
int gather(Instruction &st, const int *slots, int n) {
  DerivWork &dw = st.dw;
  TermPool &pool = st.pool;
  dw.u_pos.clear();
  for (int k = 0; k < n; ++k)
    for (int t = st.lf[slots[k]]; t >= 0; t = pool.next[t]) {
      int &m = dw.u_map[static_cast<size_t>(pool.var[t])];
      if (m < 0) m = 0, dw.u_pos.push_back(pool.var[t]);
    }
  std::sort(dw.u_pos.begin(), dw.u_pos.end(), std::greater<int>());
  const int U = static_cast<int>(dw.u_pos.size());
  for (int u = 0; u < U; ++u) dw.u_map[static_cast<size_t>(dw.u_pos[u])] = u;
  dw.u_mem.assign(static_cast<size_t>(n) * U, 0);
  dw.u_d1.assign(static_cast<size_t>(n) * U, 0.0);
  for (int k = 0; k < n; ++k)
    for (int t = st.lf[slots[k]]; t >= 0; t = pool.next[t]) {
      const int u = dw.u_map[static_cast<size_t>(pool.var[t])];
      dw.u_mem[static_cast<size_t>(k) * U + u] = 1;
      double d = 0;
      get_hes_value(st, slots[k], pool.var[t], -1, -1, &d);
      dw.u_d1[static_cast<size_t>(k) * U + u] = d;
    }
  return U;
}

void clear_map(DerivWork &dw) {
  for (int p : dw.u_pos) dw.u_map[static_cast<size_t>(p)] = -1;
}

// Second derivative of operand k by union entries u <= v (positions pu >= pv).
double d2(const Instruction &st, const int *slots, int k, int U, int u, int v) {
  const DerivWork &dw = st.dw;
  if (!dw.u_mem[static_cast<size_t>(k) * U + u] || !dw.u_mem[static_cast<size_t>(k) * U + v])
    return 0.0;
  double r = 0;
  get_hes_value(st, slots[k], dw.u_pos[u], dw.u_pos[v], -1, &r);
  return r;
}

double d3(const Instruction &st, const int *slots, int k, int U, int u, int v, int w) {
  const DerivWork &dw = st.dw;
  for (int z : {u, v, w})
    if (!dw.u_mem[static_cast<size_t>(k) * U + z]) return 0.0;
  double r = 0;
  get_hes_value(st, slots[k], dw.u_pos[u], dw.u_pos[v], dw.u_pos[w], &r);
  return r;
}

// The chain rule into dw.u_out: gradient, then pairs, then triples.
void combine(const Instruction &st, const int *slots, int n, int U, const HesPartials &d,
             int level, std::vector<double> &out) {
  const DerivWork &dw = st.dw;
  auto D = [&](int k, int u) { return dw.u_d1[static_cast<size_t>(k) * U + u]; };
  size_t o = 0;
  for (int u = 0; u < U; ++u) {
    double g = 0;
    for (int k = 0; k < n; ++k) g += d.g[k] * D(k, u);
    out[o++] = g;
  }
  if (level < 2) return;
  for (int u = 0; u < U; ++u)
    for (int v = u; v < U; ++v) {
      double h = 0;
      for (int k = 0; k < n; ++k) {
        h += d.g[k] * d2(st, slots, k, U, u, v);
        for (int l = 0; l < n; ++l) h += d.h[k * n + l] * D(k, u) * D(l, v);
      }
      out[o++] = h;
    }
  if (level < 3) return;
  for (int u = 0; u < U; ++u)
    for (int v = u; v < U; ++v)
      for (int w = v; w < U; ++w) {
        double t = 0;
        for (int k = 0; k < n; ++k) {
          t += d.g[k] * d3(st, slots, k, U, u, v, w);
          const double huv = d2(st, slots, k, U, u, v), huw = d2(st, slots, k, U, u, w),
                       hvw = d2(st, slots, k, U, v, w);
          for (int l = 0; l < n; ++l) {
            t += d.h[k * n + l] * (huv * D(l, w) + huw * D(l, v) + hvw * D(l, u));
            for (int m = 0; m < n; ++m)
              t += d.t[(k * n + l) * n + m] * D(k, u) * D(l, v) * D(m, w);
          }
        }
        out[o++] = t;
      }
}

void scatter(DerivWork &dw, std::vector<double> &vec, int U, int level) {
  const int n = dw.nrowvars;
  size_t o = 0;
  for (int u = 0; u < U; ++u) vec[idx1(dw.u_pos[u])] = dw.u_out[o++];
  if (level < 2) return;
  for (int u = 0; u < U; ++u)
    for (int v = u; v < U; ++v) vec[idx2(n, dw.u_pos[u], dw.u_pos[v])] = dw.u_out[o++];
  if (level < 3) return;
  for (int u = 0; u < U; ++u)
    for (int v = u; v < U; ++v)
      for (int w = v; w < U; ++w)
        vec[idx3(n, dw.u_pos[u], dw.u_pos[v], dw.u_pos[w])] = dw.u_out[o++];
}

}  // namespace

int hes_length(int n, int level) {
  switch (level) {
    case 0:
      return 2;
    case 1:
      return n + 2;
    case 2:
      return n * (n + 1) / 2 + n + 2;
    case 3:
      return n * (n + 1) / 2 + n + (n * (n + 1) * (n + 2) / 2) / 3 + 2;
    default:
      return n;
  }
}

int setjust_hesvec_space(DerivWork &dw, int slots, int len) {
  len = std::max(len, 10);
  try {
    if (static_cast<int>(dw.hes.size()) < slots) {
      dw.hes.resize(static_cast<size_t>(slots));
      for (auto &v : dw.hes)
        if (v.empty()) v.assign(static_cast<size_t>(std::max(dw.hes_len, 10)), 0.0);
    }
    if (dw.hes_len < len) {
      for (auto &v : dw.hes) v.resize(static_cast<size_t>(len));
      dw.hes_len = len;
    }
    if (static_cast<int>(dw.row_hes.size()) < len) dw.row_hes.resize(static_cast<size_t>(len));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int default_hes_stk(Instruction &st, int slot) {
  std::vector<double> &v = st.dw.hes[static_cast<size_t>(slot)];
  std::fill(v.begin(), v.begin() + st.dw.hes_len, 0.0);
  v[0] = 1.0;
  return 0;
}

int get_hes_value(const Instruction &st, int slot, int i, int j, int k, double *out) {
  if (!out) return 0;
  const int n = st.dw.nrowvars;
  if (i < 0 || i >= n) return ZQERR_INTERNAL_ERROR;
  const std::vector<double> &v = st.dw.hes[static_cast<size_t>(slot)];
  const int kind = static_cast<int>(v[0]);
  if (kind < 0) return ZQERR_INTERNAL_ERROR;
  if (j < 0 || j >= n) {
    *out = kind == 0 ? 0.0 : kind == 1 ? v[idx1(i)] : (i == kind - 2 ? 1.0 : 0.0);
  } else if (k < 0 || k >= n) {
    *out = kind == 1 ? v[idx2(n, i, j)] : 0.0;
  } else {
    *out = kind == 1 ? v[idx3(n, i, j, k)] : 0.0;
  }
  return 0;
}

int hes_push(ExecState &s, int slot, int var, double value) {
  Instruction &st = *s.st;
  DerivWork &dw = st.dw;
  if (int rc = setjust_hesvec_space(dw, slot + 1, dw.hes_len)) return rc;
  default_hes_stk(st, slot);
  std::vector<double> &v = dw.hes[static_cast<size_t>(slot)];
  v[0] = 0.0, v[1] = value;
  st.lf[slot] = -1;
  const int p = var >= 0 && var < static_cast<int>(dw.pos.size()) ? dw.pos[var] : -1;
  if (p < 0) return 0;
  int t;
  if (int rc = GetSpace(&t, st.pool)) return rc;
  st.pool.var[t] = p, st.pool.mark[t] = 0, st.pool.coef[t] = 1.0;
  st.lf[slot] = t;
  v[0] = p + 2.0;
  if (dw.level >= 1) v[idx1(p)] = 1.0;
  return 0;
}

void hes_release_chains(Instruction &st, int top) {
  for (int k = 0; k <= top && k < static_cast<int>(st.lf.size()); ++k) {
    FreeLF(st.lf[k], st.pool);
    st.lf[k] = -1;
  }
}

int calc_hes_general(ExecState &s, const int *slots, int n, double value, const HesPartials &d,
                     int level) {
  Instruction &st = *s.st;
  DerivWork &dw = st.dw;
  std::vector<double> &a = dw.hes[static_cast<size_t>(slots[0])];
  if (level < 0) return a[0] = 1.0, 0;
  for (int k = 0; k < n; ++k)
    if (dw.hes[static_cast<size_t>(slots[k])][0] < 0) return ZQERR_INTERNAL_ERROR;
  if ((level >= 2 && !d.h) || (level >= 3 && !d.t)) return ZQERR_NOT_SUPPORTED;
  if (level >= 1) {
    try {
      if (static_cast<int>(dw.u_map.size()) < dw.nrowvars)
        dw.u_map.resize(static_cast<size_t>(dw.nrowvars), -1);
      const int U = gather(st, slots, n);
      const size_t need = static_cast<size_t>(U) + (level >= 2 ? U * (U + 1) / 2 : 0) +
                          (level >= 3 ? static_cast<size_t>(U) * (U + 1) * (U + 2) / 6 : 0);
      if (dw.u_out.size() < need) dw.u_out.resize(need);
      combine(st, slots, n, U, d, level, dw.u_out);
      scatter(dw, a, U, level);
      clear_map(dw);
    } catch (const std::bad_alloc &) {
      clear_map(dw);
      return ZQERR_OUT_OF_MEMORY;
    }
  }
  a[0] = 1.0, a[1] = value;
  const int mode = 1;
  for (int k = 1; k < n; ++k) {
    int &other = st.lf[slots[k]];
    if (other < 0) continue;
    if (MergExp(&mode, &other, &st.lf[slots[0]], &st.lf[slots[0]], st.pool))
      return ZQERR_INTERNAL_ERROR;
    other = -1;
  }
  return 0;
}

void hes_flat(ExecState &s, const int *slots, int n, double value) {
  Instruction &st = *s.st;
  default_hes_stk(st, slots[0]);
  st.dw.hes[static_cast<size_t>(slots[0])][1] = value;
  for (int k = 1; k < n; ++k) {
    FreeLF(st.lf[slots[k]], st.pool);
    st.lf[slots[k]] = -1;
  }
}
