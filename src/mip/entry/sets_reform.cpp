// Rewrites sets, semicontinuous columns, all-different groups and indicator
// constraints into linear rows and binaries appended at the end of the
// model, and takes the rewrite back.
//
// The new rows are collected as (row, old column, value) entries and the
// new binaries as (new column, new row, value) entries, then appended with
// one ZQaddConstraints and one ZQaddVariables call. Every start point and
// the resident MIP solution are set aside while the model grows, because
// the data interface would drop or reshape them, and are put back on every
// exit (errors included). The binaries of sets and semicontinuous columns
// get values derived from a point (the caller's vector or the primal start)
// so that a start stays usable on the rewritten model.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "model/model_access.h"
#include "mip/mip_state.h"
#include "env/param_records.h"
#include "mip/entry/sets_reform.h"
#include "model/structured_data.h"
#include "tarvo.h"

namespace {

// One matrix entry of the new part of the model.
struct aux_entry {
  int a;     // new row (row entries) or new column (column entries)
  int b;     // old column (row entries) or new row (column entries)
  double v;  // coefficient
};

// How the values of a group of new binaries follow from a point.
struct aux_derive {
  int kind;     // 1 set of type 1 or 4, 2 set of type 2, 3 semicontinuous column
  int first_z;  // first new column of the group (local index)
  int index;    // set index or semicontinuous entry
};

// What the rewrite takes off the model while it grows.
struct aside_state {
  ZQmipsol *mipsol;   // resident MIP solution
  double *var_start;  // primal start
  double *mip_start;  // MIP start
  int npart;          // partial MIP start: entries,
  int *part_idx;      //   columns,
  double *part_val;   //   values
  int nvpart;         // partial primal start: entries,
  int *vpart_idx;     //   columns,
  double *vpart_val;  //   values
};

// Counts of the structures that are rewritten.
struct aux_counts {
  int sets[4];  // handled sets of types 1 to 4
  int sc;       // semicontinuous columns with a positive lower bound
  int alldiff;  // all-different groups of more than one member
  int ind;      // indicator constraints not yet turned into rows
  int total() const { return sets[0] + sets[1] + sets[2] + sets[3] + sc + alldiff + ind; }
};

// The rewrite under construction.
struct aux_build {
  // Model and settings.
  ZQmodel *m;                  // the model
  int m0, n0;                  // rows and columns before the new part
  double M;                    // ZQ_DPARAM_MIP_LBIGM
  double tol;                  // mip_feastol: start values above it count as non-zero
  int method;                  // ZQ_IPARAM_MIP_ALLDIFF_METHOD (-1 when unreadable)
  std::vector<double> bl, bu;  // best bounds of the old columns
  // New rows.
  std::string rtype;            // row types
  std::vector<double> rrhs;     // right-hand sides
  std::vector<aux_entry> rent;  // entries over old columns
  // New columns.
  int ncol = 0;                 // binaries created
  std::vector<aux_entry> cent;  // entries in new rows
  std::vector<aux_derive> der;  // value derivation, in creation order
  // Partial MIP start.
  std::vector<int> part_pos;      // column -> position + 1 in the partial start
  std::vector<int> part_cols;     // working copy of its columns
  std::vector<double> part_vals;  // working copy of its values
  bool redirected = false;        // an entry moved to a binary

  int row(char type, double rhs) {
    rtype.push_back(type);
    rrhs.push_back(rhs);
    return static_cast<int>(rrhs.size()) - 1;
  }
  void rowent(int r, int col, double v) { rent.push_back({r, col, v}); }
  void colent(int z, int r, double v) { cent.push_back({z, r, v}); }
};

int iparam(ZQmodel *m, int id, int dflt) {
  int v = dflt;
  return model_get_int_param(m, id, &v) ? dflt : v;
}

int printlevel(const ZQmodel *m) { return m->BandBPam_ ? m->BandBPam_->mip_printlevel : 0; }

int set_card_of(const ZQmodel *m, int k) {
  if (m->set_type[k] == 1) return 1;
  return m->set_card ? m->set_card[k] : 0;
}

bool set_active(const ZQmodel *m, int k) { return !m->set_state || m->set_state[k] == 0; }

bool set_handled(const ZQmodel *m, int k) {
  const int n = m->set_cnt[k];
  switch (m->set_type[k]) {
    case 1:
      return n > 1;
    case 2:
      return n > 2;
    case 3:
      return n >= 1;
    case 4:
      return n > 1 || (n == 1 && set_card_of(m, k) == 0);
    default:
      return false;
  }
}

bool alldiff_sequencing(int method, const ZQalldiff &a) {
  if (method == 1) return true;
  const double range = static_cast<double>(a.upper) - a.lower + 1;
  return method == -1 && range > 16.0 * a.size;
}

aux_counts count_structures(const ZQmodel *m) {
  aux_counts c{};
  for (int k = 0; k < m->nsets; ++k)
    if (set_active(m, k) && set_handled(m, k)) ++c.sets[m->set_type[k] - 1];
  for (int k = 0; k < m->nsc; ++k)
    if (m->sc_lb[k] > 0) ++c.sc;
  for (int g = 0; g < m->nalldiff; ++g)
    if (m->alldiff_data[g].size > 1) ++c.alldiff;
  c.ind = m->ind_applied ? 0 : m->nind;
  return c;
}

// ---------------------------------------------------------------------------
// Sets.

// Type 2: z_k joins members k and k + 1. A member that can take both signs
// gets a row for each side, like the members of types 1 and 4.
void build_sos2(aux_build &b, int k) {
  const ZQmodel *m = b.m;
  const int n = m->set_cnt[k], *mem = m->set_col + m->set_beg[k];
  const int z0 = b.ncol;
  b.ncol += n - 1;
  b.der.push_back({2, z0, k});
  for (int i = 0; i < n; ++i) {
    const int x = mem[i];
    const double l = b.bl[static_cast<size_t>(x)], u = b.bu[static_cast<size_t>(x)];
    auto link = [&](char type, double s, double Mk) {
      const int r = b.row(type, 0.0);
      b.rowent(r, x, s);
      if (i > 0) b.colent(z0 + i - 1, r, -Mk);
      if (i < n - 1) b.colent(z0 + i, r, -Mk);
    };
    if (u > 0 && l < 0) {
      link('L', 1.0, std::min(b.M, u));
      link('G', 1.0, std::max(-b.M, l));
    } else if (u > 0) {
      link('L', 1.0, std::min(b.M, std::max(0.0, u)));
    } else {
      link('L', -1.0, std::min(b.M, std::max(0.0, -l)));
    }
  }
  const int r = b.row('L', 1.0);
  for (int i = 0; i < n - 1; ++i) b.colent(z0 + i, r, 1.0);
}

// Type 3: the members become binaries (for good) and exactly one is 1.
int build_type3(aux_build &b, int k) {
  ZQmodel *m = b.m;
  const int n = m->set_cnt[k], *mem = m->set_col + m->set_beg[k];
  const double zero = 0.0, one = 1.0;
  const char B = 'B';
  const int r = b.row('E', 1.0);
  for (int i = 0; i < n; ++i) {
    const int x = mem[i];
    int rc = 0;
    if (m->lb[x] != 0.0) rc = ZQmodifyLowerBounds(m, 1, &x, &zero);
    if (!rc && m->ub[x] != 1.0) rc = ZQmodifyUpperBounds(m, 1, &x, &one);
    const char t = m->vartype ? m->vartype[x] : 'C';
    if (!rc && t != 'B' && t != 'I') rc = ZQmodifyVariableType(m, 1, &x, &B);
    if (rc) return rc;
    b.rowent(r, x, 1.0);
  }
  return 0;
}

// Types 1 and 4: z_k is 0 forces member k to 0; at most card z are 1.
void build_sos1_card(aux_build &b, int k) {
  const ZQmodel *m = b.m;
  const int n = m->set_cnt[k], *mem = m->set_col + m->set_beg[k];
  const int z0 = b.ncol;
  b.ncol += n;
  b.der.push_back({1, z0, k});
  for (int i = 0; i < n; ++i) {
    const int x = mem[i];
    const double U = std::min(b.M, std::max(0.0, b.bu[static_cast<size_t>(x)]));
    const double L = std::max(-b.M, std::min(0.0, b.bl[static_cast<size_t>(x)]));
    const int ru = b.row('L', 0.0);
    b.rowent(ru, x, 1.0);
    b.colent(z0 + i, ru, -U);
    const int rl = b.row('G', 0.0);
    b.rowent(rl, x, 1.0);
    b.colent(z0 + i, rl, -L);
  }
  const int r = b.row('L', m->set_type[k] == 1 ? 1.0 : set_card_of(m, k));
  for (int i = 0; i < n; ++i) b.colent(z0 + i, r, 1.0);
}

int build_sets(aux_build &b) {
  const ZQmodel *m = b.m;
  for (int k = 0; k < m->nsets; ++k) {
    if (!set_active(m, k) || !set_handled(m, k)) continue;
    switch (m->set_type[k]) {
      case 2:
        build_sos2(b, k);
        break;
      case 3:
        if (int rc = build_type3(b, k)) return rc;
        break;
      default:
        build_sos1_card(b, k);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Semicontinuous columns: x is 0 or in [l, u], switched by z.
void build_semicont(aux_build &b) {
  const ZQmodel *m = b.m;
  for (int k = 0; k < m->nsc; ++k) {
    const double l = m->sc_lb[k];
    if (l <= 0) continue;
    const int x = m->sc_col[k], z = b.ncol++;
    const double u = m->ub[x];
    const bool inf = u >= ZQ_INFINITY;
    const double c = inf ? 1e-5 : 1.0, up = inf ? std::min(u, b.M) : u;
    b.der.push_back({3, z, k});
    const int ru = b.row('L', 0.0);
    b.rowent(ru, x, c);
    b.colent(z, ru, -up);
    const int rl = b.row('G', 0.0);
    b.rowent(rl, x, 1.0);
    b.colent(z, rl, -l);
    if (!b.part_pos.empty() && b.part_pos[static_cast<size_t>(x)] > 0) {
      const size_t p = static_cast<size_t>(b.part_pos[static_cast<size_t>(x)] - 1);
      b.part_cols[p] = b.n0 + z;
      b.part_vals[p] = std::fabs(b.part_vals[p]) > b.tol ? 1.0 : 0.0;
      b.redirected = true;
    }
  }
}

// ---------------------------------------------------------------------------
// All-different groups.

// For each pair i before j: z = 1 gives x_j >= x_i + 1, z = 0 x_i >= x_j + 1.
void build_sequencing(aux_build &b, const ZQalldiff &a) {
  const ZQmodel *m = b.m;
  for (int i = 0; i < a.size; ++i)
    for (int j = i + 1; j < a.size; ++j) {
      const int xi = a.cols[i], xj = a.cols[j], z = b.ncol++;
      const double li = std::trunc(m->lb[xi]), ui = std::trunc(m->ub[xi]);
      const double lj = std::trunc(m->lb[xj]), uj = std::trunc(m->ub[xj]);
      const int r1 = b.row('G', lj - ui);
      b.rowent(r1, xj, 1.0), b.rowent(r1, xi, -1.0);
      b.colent(z, r1, lj - ui - 1);
      const int r2 = b.row('G', 1.0);
      b.rowent(r2, xi, 1.0), b.rowent(r2, xj, -1.0);
      b.colent(z, r2, uj - li + 1);
    }
}

// One block for every group in assignment form: a binary for each value of
// each member column, one value per column, each value used at most once
// per group.
int build_assignment(aux_build &b, const std::vector<int> &groups) {
  ZQmodel *m = b.m;
  std::vector<int> pos(static_cast<size_t>(b.n0), -1), cols;
  std::vector<int> pairs;  // (column position, group position) pairs
  for (size_t g = 0; g < groups.size(); ++g) {
    const ZQalldiff &a = m->alldiff_data[groups[g]];
    const double lo = a.lower, hi = a.upper;
    for (int i = 0; i < a.size; ++i) {
      const int x = a.cols[i];
      int rc = 0;
      if (m->lb[x] < lo) rc = ZQmodifyLowerBounds(m, 1, &x, &lo);
      if (!rc && m->ub[x] > hi) rc = ZQmodifyUpperBounds(m, 1, &x, &hi);
      if (rc) return rc;
      if (pos[static_cast<size_t>(x)] < 0) {
        pos[static_cast<size_t>(x)] = static_cast<int>(cols.size());
        cols.push_back(x);
      }
      pairs.push_back(pos[static_cast<size_t>(x)]);
      pairs.push_back(static_cast<int>(g));
    }
  }
  const int nd = static_cast<int>(cols.size());
  const int rows0 = static_cast<int>(b.rrhs.size());
  for (int v = 0; v < nd; ++v) {
    b.row('E', 1.0);
    const int link = b.row('E', 0.0);
    b.rowent(link, cols[static_cast<size_t>(v)], 1.0);
  }
  std::vector<int> value_row0(groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    const ZQalldiff &a = m->alldiff_data[groups[g]];
    value_row0[g] = static_cast<int>(b.rrhs.size());
    for (int val = a.lower; val <= a.upper; ++val) b.row('L', 1.0);
  }
  const size_t npairs = pairs.size() / 2;
  std::qsort(pairs.data(), npairs, 2 * sizeof(int), sort_assign_var);
  size_t p = 0;
  for (int v = 0; v < nd; ++v) {
    const size_t first = p;
    while (p < npairs && pairs[2 * p] == v) ++p;
    const int x = cols[static_cast<size_t>(v)];
    const double lo = std::trunc(m->lb[x]), hi = std::trunc(m->ub[x]);
    for (double val = lo; val <= hi; val += 1.0) {
      const int y = b.ncol++;
      b.colent(y, rows0 + 2 * v, 1.0);
      b.colent(y, rows0 + 2 * v + 1, -val);
      for (size_t q = first; q < p; ++q) {
        const size_t g = static_cast<size_t>(pairs[2 * q + 1]);
        const ZQalldiff &a = m->alldiff_data[groups[g]];
        if (val >= a.lower && val <= a.upper)
          b.colent(y, value_row0[g] + static_cast<int>(val) - a.lower, 1.0);
      }
    }
  }
  return 0;
}

int build_alldiff(aux_build &b) {
  const ZQmodel *m = b.m;
  std::vector<int> assign;
  if (b.method != 1)
    for (int g = 0; g < m->nalldiff; ++g) {
      const ZQalldiff &a = m->alldiff_data[g];
      if (a.size > 1 && !alldiff_sequencing(b.method, a)) assign.push_back(g);
    }
  if (!assign.empty())
    if (int rc = build_assignment(b, assign)) return rc;
  for (int g = 0; g < m->nalldiff; ++g) {
    const ZQalldiff &a = m->alldiff_data[g];
    if (a.size > 1 && alldiff_sequencing(b.method, a)) build_sequencing(b, a);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Appending and values.

// Groups (a, b, v) entries by a into begin/index/value arrays of `count` groups.
void bucket(const std::vector<aux_entry> &e, int count, int offset, std::vector<int> &beg,
            std::vector<int> &idx, std::vector<double> &val) {
  beg.assign(static_cast<size_t>(count) + 1, 0);
  for (const aux_entry &t : e) ++beg[static_cast<size_t>(t.a) + 1];
  for (int k = 0; k < count; ++k) beg[static_cast<size_t>(k) + 1] += beg[static_cast<size_t>(k)];
  idx.assign(e.size() + 1, 0);
  val.assign(e.size() + 1, 0.0);
  std::vector<int> at(beg.begin(), beg.end() - 1);
  for (const aux_entry &t : e) {
    const int p = at[static_cast<size_t>(t.a)]++;
    idx[static_cast<size_t>(p)] = t.b + offset;
    val[static_cast<size_t>(p)] = t.v;
  }
}

int append(aux_build &b) {
  ZQmodel *m = b.m;
  const int nr = static_cast<int>(b.rrhs.size()), nc = b.ncol;
  if (nr == 0 && nc == 0) return 0;
  const int ent = static_cast<int>(b.rent.size() + b.cent.size());
  int rc = ZQsetProbAllocSizes(m, std::max(m->nvars_alloc, b.n0 + nc),
                               std::max(m->ncons_alloc, b.m0 + nr), -1,
                               std::max(m->nnz_alloc, m->nnz + ent), -1, -1);
  if (rc) return rc;
  std::vector<int> beg, idx;
  std::vector<double> val;
  if (nr > 0) {
    bucket(b.rent, nr, 0, beg, idx, val);
    b.rrhs.push_back(0.0);
    if ((rc = ZQaddConstraints(m, nr, b.rtype.c_str(), nullptr, beg.data(), val.data(), idx.data(),
                               b.rrhs.data())))
      return rc;
  }
  if (nc > 0) {
    bucket(b.cent, nc, b.m0, beg, idx, val);
    std::vector<int> len(static_cast<size_t>(nc));
    for (int j = 0; j < nc; ++j)
      len[static_cast<size_t>(j)] = beg[static_cast<size_t>(j) + 1] - beg[static_cast<size_t>(j)];
    const std::string types(static_cast<size_t>(nc), 'B');
    const std::vector<double> cost(static_cast<size_t>(nc), 0.0), lo(cost),
        up(static_cast<size_t>(nc), 1.0);
    if ((rc = ZQaddVariables(m, nc, types.c_str(), nullptr, beg.data(), len.data(), val.data(),
                             idx.data(), cost.data(), lo.data(), up.data())))
      return rc;
  }
  return 0;
}

// Values of the new binaries for the point x over the old columns.
void derive_values(const aux_build &b, const double *x, double *z) {
  const ZQmodel *m = b.m;
  auto on = [&](int col) { return x[col] > b.tol; };
  for (const aux_derive &d : b.der) {
    if (d.kind == 3) {
      z[d.first_z] = on(m->sc_col[d.index]) ? 1.0 : 0.0;
      continue;
    }
    const int n = m->set_cnt[d.index], *mem = m->set_col + m->set_beg[d.index];
    double *zz = z + d.first_z;
    if (d.kind == 1) {
      for (int i = 0; i < n; ++i) zz[i] = on(mem[i]) ? 1.0 : 0.0;
      continue;
    }
    for (int i = 0; i < n - 1; ++i) zz[i] = 0.0;
    if (on(mem[0])) zz[0] = 1.0;
    if (on(mem[n - 1])) zz[n - 2] = 1.0;
    for (int i = 1; i <= n - 2; ++i) {
      zz[i] = 0.0;
      if (on(mem[i]) && zz[i - 1] == 0.0 && (i == n - 2 || zz[i + 1] == 0.0)) zz[i] = 1.0;
    }
  }
}

// ---------------------------------------------------------------------------
// Setting aside and putting back.

void take_aside(ZQmodel *m, aside_state &s) {
  s = {m->mipsol,
       m->var_start,
       m->mip_var_start,
       m->nmip_var_start_part,
       m->mip_var_start_part_idx,
       m->mip_var_start_part_val,
       m->nvar_start_part,
       m->var_start_part_idx,
       m->var_start_part_val};
  m->mipsol = nullptr, m->var_start = m->mip_var_start = nullptr;
  m->nmip_var_start_part = m->nvar_start_part = 0;
  m->mip_var_start_part_idx = m->var_start_part_idx = nullptr;
  m->mip_var_start_part_val = m->var_start_part_val = nullptr;
}

// Puts back what take_aside removed, freeing whatever the data interface
// created meanwhile.
void put_back(ZQmodel *m, const aside_state &s) {
  if (m->mipsol && m->mipsol != s.mipsol) ZQmipdeleteSolution(&m->mipsol);
  if (m->var_start != s.var_start) std::free(m->var_start);
  if (m->mip_var_start != s.mip_start) std::free(m->mip_var_start);
  if (m->mip_var_start_part_idx != s.part_idx) std::free(m->mip_var_start_part_idx);
  if (m->mip_var_start_part_val != s.part_val) std::free(m->mip_var_start_part_val);
  if (m->var_start_part_idx != s.vpart_idx) std::free(m->var_start_part_idx);
  if (m->var_start_part_val != s.vpart_val) std::free(m->var_start_part_val);
  m->mipsol = s.mipsol, m->var_start = s.var_start, m->mip_var_start = s.mip_start;
  m->nmip_var_start_part = s.npart;
  m->mip_var_start_part_idx = s.part_idx, m->mip_var_start_part_val = s.part_val;
  m->nvar_start_part = s.nvpart;
  m->var_start_part_idx = s.vpart_idx, m->var_start_part_val = s.vpart_val;
}

// Grows a start vector to the model's column capacity; new entries 0.
bool grow_start(double *&p, int old_n, int cap) {
  double *q = static_cast<double *>(std::realloc(p, sizeof(double) * static_cast<size_t>(cap)));
  if (!q) return false;
  for (int j = old_n; j < cap; ++j) q[j] = 0.0;
  p = q;
  return true;
}

// Step after a successful append: values of the new columns for the
// caller's vector or the starts, and the redirected partial start.
int finish_values(aux_build &b, double **vector) {
  ZQmodel *m = b.m;
  const int n = m->nvars, cap = std::max(m->nvars_alloc, n);
  if (b.ncol > 0 && vector) {
    double *v = static_cast<double *>(std::calloc(static_cast<size_t>(n), sizeof(double)));
    if (!v) return ZQERR_OUT_OF_MEMORY;
    if (*vector) {
      std::memcpy(v, *vector, sizeof(double) * static_cast<size_t>(b.n0));
      derive_values(b, v, v + b.n0);
      std::free(*vector);
    }
    *vector = v;
  } else if (b.ncol > 0) {
    if (m->mipsol)
      if (int rc = ZQmipreallocateSolution(m)) return rc;
    if (m->var_start) {
      if (!grow_start(m->var_start, b.n0, cap)) return ZQERR_OUT_OF_MEMORY;
      derive_values(b, m->var_start, m->var_start + b.n0);
    }
    if (m->mip_var_start && !grow_start(m->mip_var_start, b.n0, cap)) return ZQERR_OUT_OF_MEMORY;
  }
  if (b.redirected) {
    const size_t np = b.part_cols.size();
    int *cols = static_cast<int *>(std::malloc(sizeof(int) * np));
    double *vals = static_cast<double *>(std::malloc(sizeof(double) * np));
    if (!cols || !vals) {
      std::free(cols), std::free(vals);
      return ZQERR_OUT_OF_MEMORY;
    }
    std::memcpy(cols, m->mip_var_start_part_idx, sizeof(int) * np);
    std::memcpy(vals, m->mip_var_start_part_val, sizeof(double) * np);
    std::free(m->mip->saved_part_start_cols), std::free(m->mip->saved_part_start_vals);
    m->mip->saved_part_start_cols = cols, m->mip->saved_part_start_vals = vals;
    std::memcpy(m->mip_var_start_part_idx, b.part_cols.data(), sizeof(int) * np);
    std::memcpy(m->mip_var_start_part_val, b.part_vals.data(), sizeof(double) * np);
  }
  return 0;
}

void log_inserting(ZQmodel *m, const aux_counts &c) {
  char text[256];
  std::snprintf(text, sizeof text,
                "\nInserting { Sets (s1,s2,s3,card), SC, ALLDIFF, IND } = "
                "{(%5u,%5u,%5u,%5u), %6u, %6u, %6u} \n",
                static_cast<unsigned>(c.sets[0]), static_cast<unsigned>(c.sets[1]),
                static_cast<unsigned>(c.sets[2]), static_cast<unsigned>(c.sets[3]),
                static_cast<unsigned>(c.sc), static_cast<unsigned>(c.alldiff),
                static_cast<unsigned>(c.ind));
  m->cb_log(m, text, m->cb_log_data);
}

// Builds the new part and appends it; the model's state is aside.
int build_and_append(aux_build &b) {
  ZQmodel *m = b.m;
  if (int rc = build_sets(b)) return rc;
  build_semicont(b);
  if (int rc = build_alldiff(b)) return rc;
  const int rc = append(b);
  if (rc) {
    // What was appended before the failure is removed by the deletion.
    m->mip->naux_rows = m->ncons - b.m0;
    m->mip->naux_cols = m->nvars - b.n0;
    return rc;
  }
  m->mip->sets_reformulated = m->mip->sc_reformulated = 1;
  m->mip->naux_rows = m->ncons - b.m0;
  m->mip->naux_cols = b.ncol;
  return 0;
}

// Settings, best bounds and the working copy of the partial MIP start.
int prepare_build(aux_build &b, ZQmodel *m, const aside_state &aside) {
  b.m = m;
  b.M = 1e5;
  model_get_dou_param(m, ZQ_DPARAM_MIP_LBIGM, &b.M);
  b.tol = m->BandBPam_ ? m->BandBPam_->mip_feastol : 1e-7;
  b.method = iparam(m, ZQ_IPARAM_MIP_ALLDIFF_METHOD, -1);
  b.m0 = m->ncons, b.n0 = m->nvars;
  if (aside.npart > 0 && aside.part_idx && aside.part_val) {
    b.part_pos.assign(static_cast<size_t>(b.n0), 0);
    for (int p = 0; p < aside.npart; ++p)
      if (aside.part_idx[p] >= 0 && aside.part_idx[p] < b.n0)
        b.part_pos[static_cast<size_t>(aside.part_idx[p])] = p + 1;
    b.part_cols.assign(aside.part_idx, aside.part_idx + aside.npart);
    b.part_vals.assign(aside.part_val, aside.part_val + aside.npart);
  }
  b.bl.resize(static_cast<size_t>(b.n0));
  b.bu.resize(static_cast<size_t>(b.n0));
  return mip_best_bounds(m, b.bl.data(), b.bu.data());
}

}  // namespace

int sort_assign_var(const void *a, const void *b) {
  const int *x = static_cast<const int *>(a), *y = static_cast<const int *>(b);
  if (x[0] != y[0]) return x[0] < y[0] ? -1 : 1;
  return x[1] < y[1] ? -1 : 1;
}

int bnb_add_sets_prob(ZQmodel *m, double **vector) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  const aux_counts c = count_structures(m);
  const int ind = m->ind_applied ? 0 : m->nind;
  if (m->nsets + m->nsc + m->nalldiff + ind == 0) return 0;
  double M = 1e5;
  model_get_dou_param(m, ZQ_DPARAM_MIP_LBIGM, &M);
  const int pl = printlevel(m);
  if (pl > 8)
    ZQlogmod(m, 1,
             "\nReformulating with sets (numset:%d, numsc:%d, numalldiffs:%d, numind:%d), "
             "working lbigm:%e",
             m->nsets, m->nsc, m->nalldiff, ind, M);
  if (c.total() > 0 && pl > 0 && m->cb_log && !vector) log_inserting(m, c);
  if (ind > 0)
    if (int rc = ZQIapplyIndic(m)) return rc;
  if (c.total() - c.ind == 0) return 0;
  aside_state aside;
  take_aside(m, aside);
  int rc = 0;
  try {
    aux_build b;
    rc = prepare_build(b, m, aside);
    if (!rc) rc = build_and_append(b);
    put_back(m, aside);
    if (!rc) rc = finish_values(b, vector);
  } catch (const std::bad_alloc &) {
    put_back(m, aside);
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return rc;
}

void bnb_del_sets_prob(ZQmodel *m) {
  if (!m) return;
  if (m->mip->saved_part_start_cols) {
    if (m->mip_var_start_part_idx) {
      const size_t np = static_cast<size_t>(m->nmip_var_start_part);
      std::memcpy(m->mip_var_start_part_idx, m->mip->saved_part_start_cols, sizeof(int) * np);
      if (m->mip->saved_part_start_vals && m->mip_var_start_part_val)
        std::memcpy(m->mip_var_start_part_val, m->mip->saved_part_start_vals, sizeof(double) * np);
    }
    std::free(m->mip->saved_part_start_cols), std::free(m->mip->saved_part_start_vals);
    m->mip->saved_part_start_cols = nullptr, m->mip->saved_part_start_vals = nullptr;
  }
  if (m->ind_applied) ZQIundoApplyIndic(m);
  if (m->mip->naux_cols <= 0 && m->mip->naux_rows == 0) {
    m->mip->sets_reformulated = m->mip->sc_reformulated = 0;
    return;
  }
  aside_state aside;
  take_aside(m, aside);
  try {
    std::vector<int> idx(static_cast<size_t>(std::max({m->mip->naux_cols, m->mip->naux_rows, 1})));
    if (m->mip->naux_cols > 0) {
      for (int k = 0; k < m->mip->naux_cols; ++k)
        idx[static_cast<size_t>(k)] = m->nvars - m->mip->naux_cols + k;
      ZQdeleteVariables(m, m->mip->naux_cols, idx.data());
    }
    if (m->mip->naux_rows > 0) {
      for (int k = 0; k < m->mip->naux_rows; ++k)
        idx[static_cast<size_t>(k)] = m->ncons - m->mip->naux_rows + k;
      ZQdeleteConstraints(m, m->mip->naux_rows, idx.data());
    }
    m->mip->naux_cols = m->mip->naux_rows = 0;
    m->mip->sets_reformulated = m->mip->sc_reformulated = 0;
    if (printlevel(m) > 8) ZQlogmod(m, 1, "\nDeleted sets and aux row/cols.");
  } catch (const std::bad_alloc &) {
    ZQlogmod(m, 1, "\nThe rows and columns of the set rewrite could not be removed (no memory).");
  }
  put_back(m, aside);
}

namespace {

// Puts back bounds and types of the first n columns that the rewrite made
// binary or clamped (type-3 members, all-different members).
void restore_columns(ZQmodel *m, int n, const std::vector<double> &lb,
                     const std::vector<double> &ub, const std::string &types) {
  for (int j = 0; j < n && j < m->nvars; ++j) {
    const size_t k = static_cast<size_t>(j);
    if (m->lb[j] != lb[k]) ZQmodifyLowerBounds(m, 1, &j, &lb[k]);
    if (m->ub[j] != ub[k]) ZQmodifyUpperBounds(m, 1, &j, &ub[k]);
    if (!types.empty() && m->vartype && m->vartype[j] != types[k])
      ZQmodifyVariableType(m, 1, &j, &types[k]);
  }
}

}  // namespace

// Writes the rewritten model and leaves the caller's model as it was, the
// member bounds and types included; the rewrite's or the writer's error.
extern "C" ZQ_API int ZQwriteWithSetsAndSC(ZQmodel *model, const char *path, int layout) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // The writer's own refusals come first: the rewrite appends rows and
  // columns that a refused call must not leave behind.
  if (!path) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (model->status == ZQ_STATUS_UNLOADED) return model_fail(model, ZQERR_INFO_NOT_AVAILABLE);
  const int n = model->nvars;
  int rc = 0;
  try {
    const std::vector<double> lb(model->lb, model->lb + n), ub(model->ub, model->ub + n);
    const std::string types =
        model->vartype ? std::string(model->vartype, static_cast<size_t>(n)) : std::string();
    rc = bnb_add_sets_prob(model, nullptr);
    if (!rc) rc = ZQwriteMPSFile(model, path, layout);
    bnb_del_sets_prob(model);
    restore_columns(model, n, lb, ub, types);
  } catch (const std::bad_alloc &) {
    bnb_del_sets_prob(model);
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return rc;
}
