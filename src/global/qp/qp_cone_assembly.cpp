// The last phase of the reformulation: creates the sub-model and fills it.
// A convex model without cones gets its rewritten quadratic terms as they
// are. Otherwise every cone block becomes a cone: a convex block a rotated
// cone over an epigraph column and a column fixed at 1, a cone block of a
// row a quadratic cone with its axis first, a perspective block a rotated
// cone over (t, z, x). A column may sit in one cone only, so a column that
// is already a member is replaced by a scaled copy tied to it by an
// equality row. The given model's cones follow; sets and semicontinuous
// columns become rows; fixed columns leave the matrix.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "global/qp/qp.h"
#include "global/qp/qp_sets_triplet.h"
#include "global/qp/qp_work.h"
#include "model/model.h"
#include "model/side_records.h"
#include "tarvo.h"

double get_time_used(lt_time stamp);

namespace {

// Cone k owns members[beg[k]] up to beg[k+1]; beg starts with a 0 and gains one end per cone, so
// types.size() is beg.size() - 1. Member order matters: the special columns of a cone (axis, or
// the two factors of a rotated cone) come first.
struct cone_build {
  std::vector<int> members, beg{0};
  std::vector<char> types;
  std::vector<char> in_cone;  // per column
};

// Columns added after in_cone was sized may lie past its end; they count as unmarked until
// set_mark grows the vector.
bool marked(const cone_build &c, int j) { return j < static_cast<int>(c.in_cone.size()) && c.in_cone[j]; }
void set_mark(cone_build &c, int j) {
  if (j >= static_cast<int>(c.in_cone.size())) c.in_cone.resize(j + 1, 0);
  c.in_cone[j] = 1;
}

// A member for column x scaled by phi: x itself when allowed, else a copy.
int member(qp_work &w, cone_build &c, int x, double phi, bool direct) {
  if (direct && !marked(c, x)) {
    set_mark(c, x);
    return x;
  }
  // Infinite bounds stay at QP_INF instead of being scaled. The scaled pair keeps its order only
  // for phi >= 0, which the callers here ensure: phi = 2 and x in [-1, 3] give the copy [-2, 6].
  const double l = w.lb[x] <= -QP_INF ? -QP_INF : phi * w.lb[x];
  const double u = w.ub[x] >= QP_INF ? QP_INF : phi * w.ub[x];
  const int y = w.add_var(0.0, l, u, w.x0.empty() ? 0.0 : phi * w.x0[x]);
  // The row reads y - phi*x = 0. Only the copy is marked, so x itself can still enter a later cone
  // directly if it is unmarked.
  const int r = w.add_row('E', 0.0);
  w.add_lin(r, y, 1.0);
  w.add_lin(r, x, -phi);
  set_mark(c, y);
  return y;
}

// Terms stand for 1/2*q*x^2. With u fixed at 1 the cone gives 2*t*u >= sum of q/2*x^2, so 2*t
// takes the place of the form in its row or in the objective. For q = 8 and x = 3 the form is 36;
// the member is sqrt(4)*3 = 6 with square 36, and t starts at 0.25*8*9 = 18.
void convex_block(qp_work &w, cone_build &c, int b0, int b1) {
  const int rho = w.qrow[b0];
  double t0 = 0.0;
  for (int k = b0; k < b1; ++k)
    if (!w.x0.empty()) t0 += 0.25 * std::fabs(w.qval[k]) * w.x0[w.qc1[k]] * w.x0[w.qc1[k]];
  // A negative rho means the objective, where the cost follows the sense: +2 when minimising, -2
  // when maximising. There |q| drops the sign of a concave form, and this factor puts it back.
  const int t = w.add_var(rho < 0 ? 2.0 * w.sense : 0.0, 0.0, QP_INF, t0);
  if (rho >= 0) w.add_lin(rho, t, w.rtype[rho] == 'L' ? 2.0 : -2.0);
  const int u = w.add_var(0.0, 1.0, 1.0, 1.0);
  set_mark(c, t), set_mark(c, u);
  c.members.push_back(t), c.members.push_back(u);
  for (int k = b0; k < b1; ++k) {
    const double q = std::fabs(w.qval[k]);
    // Only q = 2 gives a scale of exactly 1, the one case where the column may sit in the cone
    // itself.
    c.members.push_back(member(w, c, w.qc1[k], q == 2.0 ? 1.0 : std::sqrt(q / 2.0), q == 2.0));
  }
}

// Dividing the row by the axis coefficient lam gives axis^2 >= sum of (q/-lam)*x^2 + 2*beta/lam.
// For the 'L' row -a^2 + 4x^2 <= -9, stored as lam = -2, q = 8 and beta = -9, the ratio is 4, the
// member is 2x and the constant column is fixed at 3: a^2 >= (2x)^2 + 3^2.
void quadratic_block(qp_work &w, cone_build &c, int b0, int b1) {
  const int rho = w.qrow[b0];
  const bool L = w.rtype[rho] == 'L';
  int ax = -1;
  for (int k = b0; k < b1 && ax < 0; ++k)
    if (L ? w.qval[k] < 0 : w.qval[k] > 0) ax = k;
  if (ax < 0) ax = b0;
  const double lam = w.qval[ax];
  c.members.push_back(member(w, c, w.qc1[ax], 1.0, true));
  for (int k = b0; k < b1; ++k) {
    if (k == ax) continue;
    const double r = w.qval[k] / -lam;
    // The clamp to 0 keeps a ratio of the wrong sign from putting a NaN into the copy's bounds and
    // row.
    c.members.push_back(member(w, c, w.qc1[k], std::sqrt(std::max(r, 0.0)), r == 1.0));
  }
  const double beta = w.rhs[rho];
  // a right-hand side that rounding left on the wrong side of 0 adds nothing
  if (beta != 0.0 && 2.0 * beta / lam > 0.0) {
    const double v = std::sqrt(2.0 * beta / lam);
    const int f = w.add_var(0.0, v, v, v);
    set_mark(c, f);
    c.members.push_back(f);
  }
  // The cone now carries the whole relation, so the right-hand side is cleared after beta was
  // read. The emptied row stays in place, which keeps the other row indices valid.
  w.rhs[rho] = 0.0;
  // the row keeps neither quadratic nor linear terms
  for (size_t e = 0; e < w.arow.size(); ++e)
    if (w.arow[e] == rho) w.arow[e] = -1;
}

// The first term of the block holds the pair (t, z) in qc1 and qc2; the later terms each give one
// x in qc1. The pair must lead, being the two factors of the rotated cone.
void perspective_block(qp_work &w, cone_build &c, int b0, int b1) {
  c.members.push_back(member(w, c, w.qc1[b0], 1.0, true));
  c.members.push_back(member(w, c, w.qc2[b0], 1.0, true));
  for (int k = b0 + 1; k < b1; ++k) c.members.push_back(member(w, c, w.qc1[k], 1.0, true));
}

void build_cones(qp_work &w, cone_build &c) {
  const ZQmodel *m = w.model;
  c.in_cone.assign(w.nvars(), 0);
  // The model's own cones are appended last with their columns unchanged, so those columns are
  // marked before any block is built; otherwise a block could take one directly and put it into
  // two cones.
  for (int k = 0; k < m->ncone_nnz && m->cone_col; ++k) set_mark(c, m->cone_col[k]);
  for (int b = 0; b < w.ncone(); ++b) {
    const int b0 = w.cone_beg[b], b1 = w.cone_beg[b + 1];
    if (b1 <= b0) continue;
    const char t = w.cone_type[b];
    if (t == 'C') convex_block(w, c, b0, b1), c.types.push_back('R');
    else if (t == 'Q') quadratic_block(w, c, b0, b1), c.types.push_back('Q');
    else perspective_block(w, c, b0, b1), c.types.push_back('R');
    c.beg.push_back(static_cast<int>(c.members.size()));
  }
  for (int k = 0; k < m->ncones; ++k) {
    // Without a count array the length of a cone is the distance to the next start.
    const int cnt = m->cone_cnt ? m->cone_cnt[k] : m->cone_beg[k + 1] - m->cone_beg[k];
    for (int p = m->cone_beg[k]; p < m->cone_beg[k] + cnt; ++p) c.members.push_back(m->cone_col[p]);
    c.types.push_back(m->cone_type[k]);
    c.beg.push_back(static_cast<int>(c.members.size()));
  }
}

// Once creation succeeds *sub is set before the remaining steps, so a later error code still
// leaves the caller holding a sub-model. When creation itself fails, *sub is null.
int create_sub(qp_work &w, ZQmodel **sub) {
  ZQmodel *m = w.model;
  int rc = 0;
  ZQmodel *s = ZQcreateModel(m->env, &rc);
  if (!s || rc) {
    if (s) ZQdeleteModel(&s);
    *sub = nullptr;
    return ZQERR_OUT_OF_MEMORY;
  }
  *sub = s;
  ZQcopyAllPam(m, s);
  s->parent = m;
  // The origin skips intermediate levels: a sub-model of a sub-model points to the first model,
  // while parent points one level up.
  s->origin = m->origin ? m->origin : m;
  if (m->cb_log) ZQsetModelLogfunc(s, m->cb_log, m->cb_log_data);
  if (m->cb_progress)
    ZQsetCallback(s, reinterpret_cast<ZQ_CALLBACK_FUNC>(m->cb_progress), m->cb_progress_data);
  if (m->task_file && m->task_file[0])
    if (int e = ZQsetTaskFile(s, m->task_file)) return e;
  return 0;
}

int add_sets(qp_work &w, std::vector<char> &vtype) {
  ZQmodel *m = w.model;
  if (m->nsc <= 0 && m->nsets <= 0 && m->nalldiff <= 0) return 0;
  sets_triplet_size est{};
  estimate_addsets_triplet(m, &est.rows, &est.cols, &est.nnz);
  const int r0 = w.ncons(), c0 = w.nvars();
  const size_t a0 = w.arow.size();
  // The filling call receives raw pointers and cannot grow the vectors, so all of them are sized
  // from the estimate first. Its new rows and columns are numbered from r0 and c0, hence after
  // everything the cones added.
  w.arow.resize(a0 + est.nnz), w.acol.resize(a0 + est.nnz), w.aval.resize(a0 + est.nnz);
  w.rhs.resize(r0 + est.rows, 0.0), w.rtype.resize(r0 + est.rows, 'L');
  vtype.resize(c0 + est.cols, 'C');
  sets_triplet_size got{};
  if (int rc = reformulate_sets_triplet(m, r0, c0, w.arow.data() + a0, w.acol.data() + a0,
                                        w.aval.data() + a0, w.rhs.data() + r0, w.rtype.data() + r0,
                                        vtype.data(), &got))
    return rc;
  // Trimming to the reported sizes matters: leftover entries would read as row 0, column 0, and
  // leftover rows would be loaded as extra 'L' rows.
  w.arow.resize(a0 + got.nnz), w.acol.resize(a0 + got.nnz), w.aval.resize(a0 + got.nnz);
  w.rhs.resize(r0 + got.rows), w.rtype.resize(r0 + got.rows);
  for (int k = 0; k < got.cols; ++k) w.add_var(0.0, 0.0, 1.0, 0.0);
  vtype.resize(w.nvars(), 'C');
  for (int j = 0; j < w.nvars(); ++j)
    if (vtype[j] == 'B') {
      w.lb[j] = 0.0, w.ub[j] = 1.0;
      if (!w.x0.empty()) w.x0[j] = 0.0;
    }
  return 0;
}

// Fixed columns leave the matrix; deleted entries go; columns are formed
// with entries of one row merged.
void column_form(qp_work &w, std::vector<int> &beg, std::vector<int> &len, std::vector<int> &rows,
                 std::vector<double> &vals) {
  const int n = w.nvars();
  std::vector<int> r, c;
  std::vector<double> v;
  for (size_t e = 0; e < w.arow.size(); ++e) {
    if (w.arow[e] < 0) continue;
    const int j = w.acol[e];
    if (w.fixed(j)) {
      // A fixed column moves to the right-hand side: 2x + 3y <= 10 with x fixed at 3 becomes 3y <=
      // 4. The column keeps its index and bounds, and w.rhs is final only after this loop.
      w.rhs[w.arow[e]] -= w.aval[e] * w.lb[j];
      continue;
    }
    r.push_back(w.arow[e]), c.push_back(j), v.push_back(w.aval[e]);
  }
  len.assign(n, 0);
  // These lengths count duplicates, so they are upper bounds that reserve room; the true lengths
  // are set when the columns are compacted.
  for (int j : c) ++len[j];
  beg.assign(n + 1, 0);
  for (int j = 0; j < n; ++j) beg[j + 1] = beg[j] + len[j];
  rows.resize(r.size()), vals.resize(r.size());
  std::vector<int> fill(beg.begin(), beg.end() - 1);
  for (size_t k = 0; k < r.size(); ++k) {
    const int j = c[k];
    // Each column is searched linearly for the row. Entries 1.5 and 2.5 of the same row end as one
    // entry of 4.0; a sum of 0 still keeps its place.
    int q = beg[j];
    while (q < fill[j] && rows[q] != r[k]) ++q;
    if (q < fill[j]) {
      vals[q] += v[k];
      continue;
    }
    rows[fill[j]] = r[k], vals[fill[j]++] = v[k];
  }
  // compact the merged columns
  int at = 0;
  for (int j = 0; j < n; ++j) {
    const int b = beg[j], cnt = fill[j] - b;
    // Copying in ascending order is sound because at never exceeds b: earlier columns can only
    // have shrunk.
    for (int q = 0; q < cnt; ++q) rows[at + q] = rows[b + q], vals[at + q] = vals[b + q];
    beg[j] = at, len[j] = cnt, at += cnt;
  }
  beg[n] = at;
  rows.resize(at), vals.resize(at);
}

int load_quadratic(qp_work &w, ZQmodel *s) {
  std::vector<int> r, a, b;
  std::vector<double> v;
  for (size_t k = 0; k < w.qrow.size(); ++k)
    if (w.qval[k] != 0.0) r.push_back(w.qrow[k]), a.push_back(w.qc1[k]), b.push_back(w.qc2[k]), v.push_back(w.qval[k]);
  if (r.empty()) return 0;
  return ZQloadQCData(s, static_cast<int>(r.size()), r.data(), a.data(), b.data(), v.data());
}

int copy_posd(const ZQmodel *m, ZQmodel *s) {
  if (m->nPOSD <= 0) return 0;
  s->posd_blocks = static_cast<ZQposd_block *>(std::calloc(m->nPOSD, sizeof(ZQposd_block)));
  if (!s->posd_blocks) return ZQERR_OUT_OF_MEMORY;
  s->nPOSD = m->nPOSD;
  for (int b = 0; b < m->nPOSD; ++b) {
    // The struct copy shares the var pointer with the source until the next allocation replaces
    // it. If that fails the pointer is null, and the blocks after it are still zeroed by calloc.
    s->posd_blocks[b] = m->posd_blocks[b];
    const int nt = m->posd_blocks[b].ntri;
    // At least one element is requested because malloc(0) may return null, which would be taken
    // for a failure.
    s->posd_blocks[b].var = static_cast<int *>(std::malloc(sizeof(int) * std::max(nt, 1)));
    if (!s->posd_blocks[b].var) return ZQERR_OUT_OF_MEMORY;
    std::memcpy(s->posd_blocks[b].var, m->posd_blocks[b].var, sizeof(int) * nt);
  }
  return 0;
}

int hand_over_persp(qp_work &w, ZQmodel *s) {
  if (!w.plist || w.plist->count <= 0) return 0;
  w.convex = false;
  side_free_persp(s);
  ZQpersp_data *p = w.plist;
  const size_t c = static_cast<size_t>(p->count);
  void *a = std::realloc(p->value, c * sizeof(double));
  if (!a) return ZQERR_OUT_OF_MEMORY;
  // Each pointer is stored as soon as its realloc succeeds, since the old one is then invalid.
  // Until the final handover the list still belongs to w, also on an error return.
  p->value = static_cast<double *>(a);
  for (int **v : {&p->x, &p->t, &p->z}) {
    void *q = std::realloc(*v, c * sizeof(int));
    if (!q) return ZQERR_OUT_OF_MEMORY;
    *v = static_cast<int *>(q);
  }
  p->capacity = p->count;
  s->persp_data = p;
  w.plist = nullptr;
  return 0;
}

int load_sub(qp_work &w, ZQmodel *s, bool cones, const cone_build &c, std::vector<char> &vtype) {
  ZQmodel *m = w.model;
  std::vector<int> beg, len, rows;
  std::vector<double> vals;
  // This must precede the load, as it also shifts w.rhs for the fixed columns.
  column_form(w, beg, len, rows, vals);
  std::string types(w.rtype.begin(), w.rtype.end());
  if (int rc = ZQloadLPData(s, w.ncons(), w.nvars(), w.sense, w.objconst, w.cost.data(),
                            w.rhs.data(), types.data(), static_cast<int>(rows.size()), beg.data(),
                            len.data(), vals.data(), rows.data(), w.lb.data(), w.ub.data()))
    return rc;
  vtype.resize(w.nvars(), 'C');
  if (int rc = ZQloadVarType(s, vtype.data())) return rc;
  // The sub-model gets either cones or quadratic terms, not both: the cones already express the
  // terms, and loading them again would count them twice.
  if (cones || m->nPOSD > 0) {
    if (!c.types.empty())
      if (int rc = ZQloadConeData(s, static_cast<int>(c.types.size()), c.types.data(), nullptr,
                                  c.beg.data(), c.members.data()))
        return rc;
    if (!w.union_var.empty())
      if (int rc = qp_state_set_union(s, static_cast<int>(w.union_var.size()),
                                      w.union_var.data(), w.union_blk.data()))
        return rc;
  } else if (int rc = load_quadratic(w, s)) {
    return rc;
  }
  if (!w.x0.empty())
    if (int rc = ZQloadVarStartPoint(s, w.x0.data())) return rc;
  if (int rc = copy_posd(m, s)) return rc;
  if (w.persp_mark) {
    qp_state *st = qp_state_of(s, true);
    if (!st) return ZQERR_OUT_OF_MEMORY;
    st->persp_mark = 1;
  }
  // Ownership of the perspective list moves last, after every other load has succeeded.
  return hand_over_persp(w, s);
}

}  // namespace

int qp_assemble_and_load(qp_work &w, ZQmodel **sub) {
  ZQmodel *m = w.model;
  QPLOG(w, "load data to model, time_used = %.2f\n", get_time_used(w.start));
  if (int rc = create_sub(w, sub)) return rc;
  // The analysis folded the form of such a row into the objective or a non-equality row. Clearing
  // its right-hand side comes before column_form, whose shifts for fixed columns would otherwise
  // be lost.
  for (size_t k = 0; k < w.rec_kind.size(); ++k)
    if (w.rec_kind[k] != QREC_ROW_TYPE && qp_model_qblock(m, w.rec_row[k]) >= 0)
      w.rhs[w.rec_row[k]] = 0.0;
  QPLOG(w, "setup cone data to model, time_used = %.2f\n", get_time_used(w.start));
  cone_build c;
  // Even a convex model goes the conic way when it brings cones or semidefinite blocks of its own;
  // its squares then become rotated cones.
  const bool cones = !w.convex || m->nPOSD > 0 || m->ncone_nnz > 0;
  if (cones) {
    w.convex = false;
    build_cones(w, c);
  }
  std::vector<char> vtype(m->nvars, 'C');
  if (m->vartype) std::copy(m->vartype, m->vartype + m->nvars, vtype.begin());
  vtype.resize(w.nvars(), 'C');
  if (int rc = add_sets(w, vtype)) return rc;
  if (int rc = load_sub(w, *sub, cones, c, vtype)) return rc;
  QPLOG(w, "End load data to model, time_used = %6.2f\n", get_time_used(w.start));
  return 0;
}
