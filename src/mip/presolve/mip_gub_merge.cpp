// Two-member GUB rows (x + y <= 1 in literals) and the lifting dispatch of
// the GUB fixing pass. Pairs over the same two columns are deduplicated or
// fix a literal that two complementary pairs exclude; columns whose pairs
// all carry the same literal seed merges: the column and its partners that
// are pairwise joined by pairs form one new GUB row appended behind the
// last row, the pairs it covers go, and the new row then absorbs redundant
// GUB rows. GUB lifting by column probing runs on the merge seeds, or, when
// nothing merged, on the columns of the small GUB rows.
//
// A covered pair that is an equality stays: the merged inequality does not
// imply it. A merged row is only appended when the row-wise copy has a free
// vector, free entry slots, and every member column has room for its entry.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"
#include "model/model.h"
#include "simplex/poll.h"

using namespace mipred;
using namespace gubfix;

namespace {

constexpr int kPollEvery = 200;         // candidates between two time polls
constexpr int kMinPairRows = 3;         // merging needs this many two-member rows
constexpr int kMinCands = 2;            // ... and this many columns in two of them
constexpr int kLiftMaxLen = 50;         // row length limit of the lifting calls
constexpr std::int64_t kMergeWork = 100;  // lifting work limit per nonzero after merging
constexpr std::int64_t kLiftWork = 10;    // ... and in the lifting-only step
constexpr int kSmallGub = 11;           // small GUB rows have fewer members
constexpr int kMinSmallGubs = 10;       // lifting-only step needs this many small GUB rows
constexpr int kBigColLen = 50;          // second lifting list: columns longer than this ...
constexpr int kBigColGubs = 24;         // ... in more than this many GUB rows ...
constexpr int kBigColGubLen = 3;        // ... of more than this many members
constexpr int kHugeGub = 100;           // ... or with one of more than this many
constexpr int kRenumberRows = 50;       // renumber once this many rows were appended
constexpr int kRenumberShare = 10;      // ... or a tenth of the rows
// Partners looked at per merge seed: reducing them to a pairwise-joined set
// costs their number squared.
constexpr int kMaxNeighbours = 2000;

int sgn(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
int lit_col(int lit) { return std::abs(lit) - 1; }
int lit_sign(int lit) { return lit > 0 ? 1 : -1; }
std::int64_t pair_key(int a, int b) {
  if (a > b) std::swap(a, b);
  return (static_cast<std::int64_t>(a) << 32) ^ static_cast<std::uint32_t>(b);
}

struct pair_row {
  int row;
  int lit[2];  // +(j + 1) literal x_j, -(j + 1) literal 1 - x_j
};

struct merge_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  int *iwork;
  int iworklen;
  int changed = 0;
  std::vector<int> newrows;
};

// Row i's two literals when it is a live two-member GUB row.
bool read_pair(const predata *pd, int i, pair_row *out) {
  const lpdata *lp = pd->lp;
  const int s = gub_sign(lp, i);
  if (!row_live(lp, i) || s == 0 || struct_nnz(lp, i) != 2) return false;
  const lmat *R = lp->arow;
  int k = 0;
  for (int q = R->starts[i]; q < R->starts[i + 1]; ++q) {
    const int j = R->indices[q];
    if (!active_col(pd, j, R->values[q])) continue;
    if (k == 2) return false;
    out->lit[k++] = sgn(s * R->values[q]) * (j + 1);
  }
  out->row = i;
  return k == 2;
}

std::vector<pair_row> collect_pairs(const predata *pd) {
  std::vector<pair_row> out;
  pair_row p;
  for (int i = 0; i < pd->lp->m; ++i)
    if (read_pair(pd, i, &p)) out.push_back(p);
  return out;
}

// Pairs per column, as lists of pair positions.
std::vector<std::vector<int>> pairs_by_col(const std::vector<pair_row> &pairs, int n) {
  std::vector<std::vector<int>> by(n);
  for (size_t t = 0; t < pairs.size(); ++t)
    for (int lit : pairs[t].lit) by[lit_col(lit)].push_back(static_cast<int>(t));
  return by;
}

int time_poll(const predata *pd, const presize *ps) {
  ZQmodel *model = ps->model;
  if (!model) return 0;
  const int loc = model->presolve_running == 1 ? 12 : 5;
  return timelapsed(model, pd->tstart, loc, 0, pd->tlimit);
}

// An inequality pair that met an equality over the same literals becomes
// that equality.
void make_equality(merge_ctx &c, int r) {
  lpdata *lp = c.pd->lp;
  if (lp->rowtype[r] == LPD_ROW_EQ) return;
  if (lp->rowtype[r] == LPD_ROW_LE) --lp->row_nmin[r];
  else --lp->row_nmax[r];
  lp->rowtype[r] = LPD_ROW_EQ;
  --lp->row_nnz[r];
  flag_unsafe(lp, r);
}

// Step 3 for two pairs of column c over the same partner.
int settle_two(merge_ctx &c, int col, const pair_row &a, const pair_row &b) {
  const int ia = lit_col(a.lit[0]) == col ? 0 : 1;
  const int ib = lit_col(b.lit[0]) == col ? 0 : 1;
  const int ca = a.lit[ia], pa = a.lit[1 - ia], cb = b.lit[ib], pb = b.lit[1 - ib];
  if (lit_col(pa) != lit_col(pb)) return 0;
  lpdata *lp = c.pd->lp;
  if (ca == cb && pa == pb) {
    const bool eq_b = lp->rowtype[b.row] == LPD_ROW_EQ;
    drop_row(c.pd, c.ps, b.row, "gub pair duplicate");
    if (eq_b) make_equality(c, a.row);
    c.changed = 1;
    return 1;
  }
  if (ca == cb) {  // c's literal with p and with 1 - p: c's literal is 0
    c.changed = 1;
    const int f = fix_literal0(c.pd, c.st, c.ps, col, lit_sign(ca), 1, "gub pair fix");
    return f == 1 ? 1 : f;
  }
  if (pa == pb) {
    c.changed = 1;
    const int f = fix_literal0(c.pd, c.st, c.ps, lit_col(pa), lit_sign(pa), 1, "gub pair fix");
    return f == 1 ? 1 : f;
  }
  return 0;
}

int settle_pairs(merge_ctx &c, const std::vector<pair_row> &pairs,
                 const std::vector<std::vector<int>> &by, const std::vector<int> &cands) {
  for (int col : cands) {
    const std::vector<int> &list = by[col];
    for (size_t x = 0; x < list.size(); ++x)
      for (size_t y = x + 1; y < list.size(); ++y) {
        pair_row a, b;
        if (c.pd->colcnt[col] < 0) break;
        if (!read_pair(c.pd, pairs[list[x]].row, &a) || !read_pair(c.pd, pairs[list[y]].row, &b))
          continue;
        const int r = settle_two(c, col, a, b);
        PRESOLVE_TRY(r);
      }
  }
  return 0;
}

struct pair_index {
  std::unordered_map<std::int64_t, int> rows;  // literal pair -> a row holding it
  bool joined(int a, int b) const { return rows.count(pair_key(a, b)) != 0; }
};

// Drops neighbours with the fewest joins until the rest are pairwise joined.
std::vector<int> pairwise_core(const pair_index &idx, std::vector<int> nb) {
  const size_t k = nb.size();
  std::vector<int> deg(k, 0);
  std::vector<char> alive(k, 1);
  for (size_t x = 0; x < k; ++x)
    for (size_t y = x + 1; y < k; ++y)
      if (idx.joined(nb[x], nb[y])) ++deg[x], ++deg[y];
  size_t left = k;
  for (;;) {
    size_t worst = k;
    for (size_t x = 0; x < k; ++x)
      if (alive[x] && deg[x] + 1 < static_cast<int>(left) && (worst == k || deg[x] <= deg[worst]))
        worst = x;
    if (worst == k) break;
    alive[worst] = 0, --left;
    for (size_t y = 0; y < k; ++y)
      if (alive[y] && idx.joined(nb[worst], nb[y])) --deg[y];
  }
  std::vector<int> out;
  for (size_t x = 0; x < k; ++x)
    if (alive[x]) out.push_back(nb[x]);
  return out;
}

// Safe form of the append: a free vector and entry slots in the row-wise
// copy and room in every member column. Whether the row can go in.
bool room_for_row(predata *pd, const std::vector<int> &lits) {
  lpdata *lp = pd->lp;
  lmat *R = lp->arow;
  const int cap = std::min(R->maxnvec, lp->mcap);
  if (lp->m + 1 > cap || lp->is_nonlinear) return false;
  const int k = static_cast<int>(lits.size());
  if (R->maxnnz - R->starts[lp->m] < k && !lmat_resize_nnz(R, R->maxnnz + k + 1000)) return false;
  for (int lit : lits)
    if (!room_col(pd, lit_col(lit), 1)) return false;
  return R->maxnnz - R->starts[lp->m] >= k;
}

// Appends the GUB inequality over the literals (sorted by column).
int append_gub_row(merge_ctx &c, const std::vector<int> &lits) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  lmat *R = lp->arow;
  const int i = lp->m, k = static_cast<int>(lits.size());
  int ncompl = 0;
  for (int lit : lits) ncompl += lit < 0;
  for (int q = R->starts[i]; q < R->starts[i] + k; ++q) R->indices[q] = 0, R->values[q] = 0.0;
  R->starts[i + 1] = R->starts[i] + k;
  lp->m = R->nvec = i + 1;
  lp->rowtype[i] = LPD_ROW_LE;
  lp->rowclass[i] = RCLS_SETPACK;
  lp->rowflags[i] = 0;
  if (lp->rowmark) lp->rowmark[i] = 0;
  if (lp->rowwork) lp->rowwork[i] = 0;
  if (lp->row_nupd) lp->row_nupd[i] = 0;
  if (pd->rowroom) pd->rowroom[i] = 0;
  if (pd->rowtag) pd->rowtag[i] = 0;
  lp->row_nnz[i] = 1;
  pd->rhs[i] = 1.0 - ncompl;
  for (int lit : lits) insert_entry(pd, c.ps, i, lit_col(lit), lit_sign(lit));
  refresh_row(pd, i);
  ++c.ps->ncons;
  c.newrows.push_back(i);
  c.changed = 1;
  return i;
}

// Steps 4 and 5: merges around each candidate, fewest pairs first.
int merge_candidates(merge_ctx &c, std::vector<int> &cands) {
  predata *pd = c.pd;
  const std::vector<pair_row> pairs = collect_pairs(pd);
  const auto by = pairs_by_col(pairs, pd->lp->n);
  pair_index idx;
  for (const pair_row &p : pairs) idx.rows.emplace(pair_key(p.lit[0], p.lit[1]), p.row);
  std::vector<int> rec;  // {column, count} records
  for (int j = 0; j < pd->lp->n; ++j) {
    if (by[j].size() < 2) continue;
    int sign = 0;
    bool same = true;
    for (int t : by[j]) {
      const pair_row &p = pairs[t];
      const int s = lit_sign(lit_col(p.lit[0]) == j ? p.lit[0] : p.lit[1]);
      same = same && (sign == 0 || s == sign);
      sign = s;
    }
    if (same) rec.push_back(j), rec.push_back(static_cast<int>(by[j].size()));
  }
  const int nrec = static_cast<int>(rec.size() / 2);
  if (nrec > 0) std::qsort(rec.data(), nrec, 2 * sizeof(int), compare_int2);
  int *tag = pd->rowtag;
  for (int t = nrec - 1; t >= 0; --t) {
    if (t % kPollEvery == 0) {
      const int tl = time_poll(pd, c.ps);
      if (tl < 0) return PRESOLVE_PASS_INTERRUPT;
      if (tl > 0) break;
    }
    const int col = rec[2 * t];
    cands.push_back(col);
    if (pd->colcnt[col] < 0) continue;
    int own = 0;
    std::vector<int> nb;
    for (int u : by[col]) {
      const pair_row &p = pairs[u];
      if (!row_live(pd->lp, p.row) || tag[p.row]) continue;
      const int side = lit_col(p.lit[0]) == col ? 0 : 1;
      own = p.lit[side];
      if (static_cast<int>(nb.size()) < kMaxNeighbours) nb.push_back(p.lit[1 - side]);
    }
    if (nb.size() < 2) continue;
    std::vector<int> lits = pairwise_core(idx, nb);
    if (lits.size() < 2) continue;
    lits.push_back(own);
    std::sort(lits.begin(), lits.end(), [](int a, int b) { return lit_col(a) < lit_col(b); });
    if (!room_for_row(pd, lits)) continue;
    append_gub_row(c, lits);
    for (size_t x = 0; x < lits.size(); ++x)
      for (size_t y = x + 1; y < lits.size(); ++y) {
        auto it = idx.rows.find(pair_key(lits[x], lits[y]));
        if (it == idx.rows.end()) continue;
        const int r = it->second;
        if (row_live(pd->lp, r) && pd->lp->rowtype[r] != LPD_ROW_EQ) tag[r] = 1;
      }
  }
  return 0;
}

// Step 6: the covered pairs go.
void drop_covered(merge_ctx &c) {
  predata *pd = c.pd;
  for (int i = 0; i < pd->lp->m; ++i)
    if (pd->rowtag[i]) {
      pd->rowtag[i] = 0;
      drop_row(pd, c.ps, i, "gub pair merged");
    }
}

// Step 7: each new row absorbs the GUB rows it makes redundant, repeated
// while it grows.
int absorb_new_rows(merge_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  const int n = lp->n, m = lp->m;
  if (c.iworklen < n + m) return 0;
  int *marks = c.iwork, *touched = c.iwork + n;
  const lmat *R = lp->arow;
  std::vector<int> marked;
  for (int g : c.newrows) {
    int before = -1;
    while (row_live(lp, g) && gub_sign(lp, g) != 0 && lp->row_nnz[g] > before) {
      before = lp->row_nnz[g];
      marked.clear();
      for (int q = R->starts[g]; q < R->starts[g + 1]; ++q)
        if (active_col(pd, R->indices[q], R->values[q])) {
          marks[R->indices[q]] = sgn(gub_sign(lp, g) * R->values[q]);
          marked.push_back(R->indices[q]);
        }
      int ndel = 0, nfixed = 0;
      const int r = check_for_redu_gubs(pd, c.st, c.par, c.ps, g, -1, nullptr, marks,
                                        pd->colmarks, pd->rowtag, &ndel, nullptr, nullptr, 0,
                                        &nfixed, touched);
      for (int j : marked) marks[j] = 0;
      PRESOLVE_TRY(r);
      if (r) c.changed = 1;
    }
  }
  return 0;
}

// The lifting work areas carved from the pass's int areas. Whether they fit.
struct lift_areas {
  int *rowcount, *colforce, *ilist, *rowbuf;
  int rowbufsize;
};
bool carve(int *iwork, int iworklen, int *dwork, int dworklen, const lpdata *lp, lift_areas *a) {
  const int m = lp->m, n = lp->n;
  if (iworklen < 2 * (m + n)) return false;
  // The marks must start at zero; earlier steps leave lists in the area.
  std::fill(iwork, iwork + m + n, 0);
  a->rowcount = iwork, a->colforce = iwork + m, a->ilist = iwork + m + n;
  a->rowbuf = dwork, a->rowbufsize = dworklen;
  return true;
}

int run_lift(merge_ctx &c, int *dwork, int dworklen, std::vector<int> &rec, int maxlen,
             std::int64_t worklimit, int maxpass) {
  predata *pd = c.pd;
  const int nrec = static_cast<int>(rec.size() / 2);
  if (nrec == 0) return 0;
  std::qsort(rec.data(), nrec, 2 * sizeof(int), compare_int2);
  std::vector<int> cand(nrec);
  for (int t = 0; t < nrec; ++t) cand[t] = rec[2 * t];
  lift_areas a;
  if (!carve(c.iwork, c.iworklen, dwork, dworklen, pd->lp, &a)) return 0;
  const int r = lift_gub_use_col_probe(pd, nrec, cand.data(), c.st, c.par, c.ps, a.rowcount,
                                       a.colforce, a.ilist, a.rowbuf, a.rowbufsize, maxlen,
                                       pd->lp->m, worklimit, maxpass);
  PRESOLVE_TRY(r);
  if (r) c.changed = 1;
  return r;
}

// Step 8 item 8: the merge seeds still live, weighted by the members of
// their GUB rows.
int lift_seeds(merge_ctx &c, int *dwork, int dworklen, const std::vector<int> &cands,
               int maxpass) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *A = lp->acol;
  std::vector<int> rec;
  for (int j : cands) {
    if (pd->colcnt[j] < 0) continue;
    int w = 0;
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
      if (A->values[p] != 0.0 && row_live(lp, A->indices[p]) && gub_sign(lp, A->indices[p]))
        w += struct_nnz(lp, A->indices[p]);
    rec.push_back(j), rec.push_back(w);
  }
  return run_lift(c, dwork, dworklen, rec, kLiftMaxLen,
                  kMergeWork * static_cast<std::int64_t>(c.ps->nnzA), maxpass);
}

void maybe_renumber(merge_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (c.newrows.empty() || lp->rowlock) return;
  const int share = c.ps->ncons / kRenumberShare;
  const int freerows = std::min(lp->arow->maxnvec, lp->mcap) - lp->m;
  if (static_cast<int>(c.newrows.size()) <= std::max(share, kRenumberRows) &&
      freerows >= std::min(share, kRenumberRows))
    return;
  const int m = lp->m;
  mip_renumber_rows_to_begin(pd, pd->rowtag, 0);
  std::fill(pd->rowtag, pd->rowtag + m, 0);
}

int merge_step(merge_ctx &c, int *dwork, int dworklen, int maxpass, bool *started) {
  predata *pd = c.pd;
  const int n = pd->lp->n;
  std::vector<pair_row> pairs = collect_pairs(pd);
  if (static_cast<int>(pairs.size()) < kMinPairRows) return 0;
  auto by = pairs_by_col(pairs, n);
  std::vector<int> cands;
  for (int j = 0; j < n; ++j)
    if (by[j].size() >= 2) cands.push_back(j);
  if (static_cast<int>(cands.size()) < kMinCands) {
    pd->gubmerge = 0;
    return 0;
  }
  *started = true;
  PRESOLVE_TRY(settle_pairs(c, pairs, by, cands));
  std::vector<int> seeds;
  const int r = merge_candidates(c, seeds);
  drop_covered(c);
  std::fill(pd->colmarks, pd->colmarks + n, 0);
  PRESOLVE_TRY(r);
  PRESOLVE_TRY(absorb_new_rows(c));
  PRESOLVE_TRY(lift_seeds(c, dwork, dworklen, seeds, maxpass));
  if (c.newrows.empty()) pd->gubmerge = 0;
  maybe_renumber(c);
  return 0;
}

// Step 9: lifting over the columns of the small GUB rows, then over the
// long columns in many GUB rows.
int lift_step(merge_ctx &c, int *dwork, int dworklen, int maxpass) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const int n = lp->n, m = lp->m;
  pd->gublift = 0;
  const lmat *R = lp->arow, *A = lp->acol;
  int small = 0;
  for (int i = 0; i < m; ++i)
    if (row_live(lp, i) && gub_sign(lp, i) && struct_nnz(lp, i) < kSmallGub) ++small;
  if (small < kMinSmallGubs) return 0;
  std::vector<int> count(n, 0);
  for (int i = 0; i < m; ++i) {
    if (!row_live(lp, i) || !gub_sign(lp, i)) continue;
    const int len = struct_nnz(lp, i);
    if (len < 2 || len >= kSmallGub) continue;
    for (int q = R->starts[i]; q < R->starts[i + 1]; ++q)
      if (active_col(pd, R->indices[q], R->values[q])) ++count[R->indices[q]];
  }
  std::vector<int> rec;
  for (int j = 0; j < n; ++j)
    if (count[j] > 0) rec.push_back(j), rec.push_back(count[j]);
  const std::int64_t work = kLiftWork * static_cast<std::int64_t>(c.ps->nnzA);
  int any = 0;
  int r = run_lift(c, dwork, dworklen, rec, kLiftMaxLen, work, maxpass);
  PRESOLVE_TRY(r);
  any |= r;
  rec.clear();
  for (int j = 0; j < n; ++j) {
    if (pd->colcnt[j] <= kBigColLen || !is_int(pd, j)) continue;
    int rows = 0, longest = 0;
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
      const int i = A->indices[p];
      if (A->values[p] == 0.0 || !row_live(lp, i) || !gub_sign(lp, i)) continue;
      const int len = struct_nnz(lp, i);
      if (len <= kBigColGubLen) continue;
      ++rows;
      longest = std::max(longest, len);
    }
    if (rows > kBigColGubs && (count[j] == 0 || longest > kHugeGub))
      rec.push_back(j), rec.push_back(rows);
  }
  r = run_lift(c, dwork, dworklen, rec, lp->m, work, maxpass);
  PRESOLVE_TRY(r);
  any |= r;
  if (any) pd->gublift = -1;
  return 0;
}

}  // namespace

int mip_gub_merge_and_lift(predata *pd, poststack *st, const prepar *par, presize *ps, int *iwork,
                           int *dwork, int iworklen, int dworklen, int maxpass) {
  const int m = pd->lp->m, n = pd->lp->n;
  if (iworklen < 3 * n + 2 * m || dworklen < 4 * n + m || !pd->rowtag || !pd->colmarks) return 0;
  merge_ctx c{pd, st, par, ps, iwork, iworklen, 0, {}};
  bool started = false;
  if (pd->gubmerge) PRESOLVE_TRY(merge_step(c, dwork, dworklen, maxpass, &started));
  if (!started && pd->gublift >= 1) PRESOLVE_TRY(lift_step(c, dwork, dworklen, maxpass));
  return c.changed;
}
