// Semicontinuous columns, sets and all-different groups as mixed-integer
// linear rows in triplet form. Every big-M coefficient is capped by
// ZQ_DPARAM_MIP_LBIGM; an all-different group takes the sequencing form
// (one binary per pair of members) when its value range is long against its
// size, else the assignment form (one binary per member and value).
#include "global/qp/qp_sets_triplet.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "env/param_records.h"
#include "model/model.h"
#include "tarvo/errors.h"

namespace {

// Set type codes of the model record.
constexpr int SET_SOS1 = 1, SET_SOS2 = 2, SET_SOS3 = 3, SET_CARD = 4;

double big_m(const ZQmodel *m) { return m->BandBPam_->mip_lbigm; }
int alldiff_method(const ZQmodel *m) { return m->BandBPam_->mip_alldiff_method; }

// Integer part of a bound, toward zero.
long long trunc_bound(double v) { return static_cast<long long>(std::trunc(v)); }

bool sequencing_form(const ZQmodel *m, const ZQalldiff &g) {
  const int t = alldiff_method(m);
  const long long range = static_cast<long long>(g.upper) - g.lower;
  return t == 1 || (t == -1 && 16LL * g.size < range + 1);
}

// What one set adds (rows, columns, nonzeros), zero when nothing.
sets_triplet_size set_size(const ZQmodel *m, int s) {
  const int n = m->set_cnt[s], type = m->set_type[s];
  const int card = m->set_card ? m->set_card[s] : 0;
  if (type == SET_SOS2 && n > 2) return {n + 1, n, 4 * n - 2};
  if (type == SET_SOS3) return n >= 2 ? sets_triplet_size{1, 0, n} : sets_triplet_size{0, 0, 0};
  if (type == SET_CARD) {
    if ((n >= 2 && card < n) || (n == 1 && card == 0)) return {n + 1, n, 3 * n};
    return {0, 0, 0};
  }
  if (n >= 2) return {n + 1, n, 3 * n};
  return {0, 0, 0};
}

// The triplet writer: rows and new columns counted from their first index.
struct writer {
  ZQmodel *m;
  int first_row, first_col;
  int *arow, *acol;
  double *aval, *rhs;
  char *rtype, *vtype;
  sets_triplet_size n{0, 0, 0};

  int row(char type, double b) {
    rtype[n.rows] = type;
    rhs[n.rows] = b;
    return first_row + n.rows++;
  }
  int binary() {
    const int j = first_col + n.cols++;
    vtype[j] = 'B';
    return j;
  }
  void entry(int r, int c, double v) {
    arow[n.nnz] = r;
    acol[n.nnz] = c;
    aval[n.nnz] = v;
    ++n.nnz;
  }
};

void write_semicont(writer &w) {
  const ZQmodel *m = w.m;
  for (int k = 0; k < m->nsc; ++k) {
    const int x = m->sc_col[k];
    const int z = w.binary();
    const int rg = w.row('G', 0.0);
    w.entry(rg, x, 1.0);
    w.entry(rg, z, -m->sc_lb[k]);
    const int rl = w.row('L', 0.0);
    w.entry(rl, x, 1.0);
    w.entry(rl, z, -std::min(m->ub[x], big_m(m)));
  }
}

void write_sos2(writer &w, const int *x, int n) {
  const ZQmodel *m = w.m;
  const double M = big_m(m);
  const int z0 = w.first_col + w.n.cols;
  for (int k = 0; k < n; ++k) w.binary();
  auto B = [&](int k) { return std::min(std::max(m->ub[x[k]], m->ub[x[k + 1]]), M); };
  for (int k = 0; k < n; ++k) {
    const int r = w.row('L', 0.0);
    w.entry(r, x[k], 1.0);
    if (k > 0) w.entry(r, z0 + k - 1, -B(k - 1));
    if (k < n - 1) w.entry(r, z0 + k, -B(k));
  }
  const int r = w.row('L', 1.0);
  for (int k = 0; k < n; ++k) w.entry(r, z0 + k, 1.0);
}

void write_indicator_set(writer &w, const int *x, int n, double limit) {
  const ZQmodel *m = w.m;
  const double M = big_m(m);
  const int z0 = w.first_col + w.n.cols;
  for (int k = 0; k < n; ++k) w.binary();
  for (int k = 0; k < n; ++k) {
    const int r = w.row('L', 0.0);
    w.entry(r, x[k], 1.0);
    w.entry(r, z0 + k, -std::min(m->ub[x[k]], M));
  }
  const int r = w.row('L', limit);
  for (int k = 0; k < n; ++k) w.entry(r, z0 + k, 1.0);
}

void write_sets(writer &w) {
  const ZQmodel *m = w.m;
  for (int s = 0; s < m->nsets; ++s) {
    const sets_triplet_size sz = set_size(m, s);
    if (sz.rows == 0) continue;
    const int n = m->set_cnt[s], type = m->set_type[s];
    const int *x = m->set_col + m->set_beg[s];
    if (type == SET_SOS2 && n > 2) {
      write_sos2(w, x, n);
    } else if (type == SET_SOS3) {
      const int r = w.row('E', 1.0);
      for (int k = 0; k < n; ++k) {
        w.vtype[x[k]] = 'B';
        w.entry(r, x[k], 1.0);
      }
    } else {
      // An SOS1 set allows one nonzero, a cardinality set its number; an SOS2
      // set of two members allows both.
      const double limit = type == SET_SOS1   ? 1.0
                           : type == SET_CARD ? m->set_card[s]
                           : type == SET_SOS2 ? 2.0
                                              : (m->set_card ? m->set_card[s] : 1.0);
      write_indicator_set(w, x, n, limit);
    }
  }
}

// Assignment form: the members' bounds are cut to the group's range, each
// distinct member gets binaries for its integer values and two rows, then
// each group gets one row per value.
void write_assignment(writer &w, const std::vector<int> &groups) {
  ZQmodel *m = w.m;
  std::vector<int> first_bin(static_cast<size_t>(m->nvars), -1);
  std::vector<int> order;  // distinct members in order of first occurrence
  for (int g : groups) {
    const ZQalldiff &d = m->alldiff_data[g];
    for (int k = 0; k < d.size; ++k) {
      const int x = d.cols[k];
      m->lb[x] = std::max(m->lb[x], static_cast<double>(d.lower));
      m->ub[x] = std::min(m->ub[x], static_cast<double>(d.upper));
      if (first_bin[x] == -1) {
        first_bin[x] = -2;
        order.push_back(x);
      }
    }
  }
  for (int x : order) {
    const long long lo = trunc_bound(m->lb[x]), hi = trunc_bound(m->ub[x]);
    first_bin[x] = w.first_col + w.n.cols;
    const int r1 = w.row('E', 1.0), r2 = w.row('E', 0.0);
    for (long long v = lo; v <= hi; ++v) {
      const int z = w.binary();
      w.entry(r1, z, 1.0);
      w.entry(r2, z, static_cast<double>(v));
    }
    w.entry(r2, x, -1.0);
  }
  for (int g : groups) {
    const ZQalldiff &d = m->alldiff_data[g];
    for (long long v = d.lower; v <= d.upper; ++v) {
      const int r = w.row('L', 1.0);
      for (int k = 0; k < d.size; ++k) {
        const int x = d.cols[k];
        const long long lo = trunc_bound(m->lb[x]), hi = trunc_bound(m->ub[x]);
        if (lo <= v && v <= hi) w.entry(r, first_bin[x] + static_cast<int>(v - lo), 1.0);
      }
    }
  }
}

// Sequencing form: a binary y per pair of members orders the two.
void write_sequencing(writer &w, const ZQalldiff &d) {
  const ZQmodel *m = w.m;
  for (int a = 0; a < d.size; ++a) {
    for (int b = a + 1; b < d.size; ++b) {
      const int xa = d.cols[a], xb = d.cols[b];
      const double dd = static_cast<double>(trunc_bound(m->lb[xb]) - trunc_bound(m->ub[xa]));
      const double e =
          static_cast<double>(trunc_bound(m->ub[xb]) - trunc_bound(m->lb[xa]) + 1);
      const int y = w.binary();
      const int r1 = w.row('G', dd);
      w.entry(r1, xb, 1.0);
      w.entry(r1, xa, -1.0);
      w.entry(r1, y, dd - 1.0);
      const int r2 = w.row('G', 1.0);
      w.entry(r2, xa, 1.0);
      w.entry(r2, xb, -1.0);
      w.entry(r2, y, e);
    }
  }
}

void write_alldiff(writer &w) {
  ZQmodel *m = w.m;
  std::vector<int> assign;
  for (int g = 0; g < m->nalldiff; ++g)
    if (!sequencing_form(m, m->alldiff_data[g])) assign.push_back(g);
  if (!assign.empty()) write_assignment(w, assign);
  for (int g = 0; g < m->nalldiff; ++g)
    if (sequencing_form(m, m->alldiff_data[g])) write_sequencing(w, m->alldiff_data[g]);
}

}  // namespace

void estimate_addsets_triplet(const ZQmodel *m, int *rows, int *cols, int *nnz) {
  long long r = 0, c = 0, z = 0;
  r += 2LL * m->nsc;
  c += m->nsc;
  z += 4LL * m->nsc;
  for (int s = 0; s < m->nsets; ++s) {
    const sets_triplet_size sz = set_size(m, s);
    r += sz.rows;
    c += sz.cols;
    z += sz.nnz;
  }
  for (int g = 0; g < m->nalldiff; ++g) {
    const ZQalldiff &d = m->alldiff_data[g];
    const long long n = d.size, R = static_cast<long long>(d.upper) - d.lower;
    if (sequencing_form(m, d)) {
      c += n * (n - 1) / 2;
      r += n * (n - 1);
      z += 3 * n * (n - 1);
    } else {
      c += n * (R + 1);
      r += R + 1 + 2 * n;
      z += n + 3 * n * (R + 1);
    }
  }
  *rows = static_cast<int>(r);
  *cols = static_cast<int>(c);
  *nnz = static_cast<int>(z);
}

int reformulate_sets_triplet(ZQmodel *model, int first_row, int first_col, int *arow, int *acol,
                             double *aval, double *rhs, char *rtype, char *vtype,
                             sets_triplet_size *written) {
  writer w{model, first_row, first_col, arow, acol, aval, rhs, rtype, vtype};
  try {
    write_semicont(w);
    write_sets(w);
    write_alldiff(w);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (written) *written = w.n;
  return 0;
}
