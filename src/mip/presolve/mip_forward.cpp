// Forward maps of the MIP presolve records: carry a point of the loaded
// model (a start point, an incumbent) or a partial integer start into the
// space of the reduced model, walking the records from the oldest to the
// newest. The records are located first from the top (their starts kept in
// a caller's work array), then read bottom-up; the stacks are not changed.
// Column operands outside the loaded columns plus the slack columns make
// the map give up, like an unknown record.
#include <cmath>

#include "mip/presolve/mip_records.h"
#include "presolve/poststack.h"

namespace {

int decode(int v) { return v < 0 ? ~v : v; }

// Fills starts[0..count) with the int index below each record, newest
// first; *count receives the number of records. false when a record cannot
// be read or the records do not fit in cap entries.
bool locate_records(const poststack *st, int *starts, int cap, int *count, bool lenient) {
  int it = st->inuse, rt = st->rinuse, k = 0;
  while (it > 0) {
    if (k >= cap) return false;
    mip_record_shape s;
    if (!mip_record_at(st->istack, it, rt, &s)) {
      if (!lenient) return false;
      s = {st->istack[it - 1], 1, 0};  // an unknown opcode counts as one int
    }
    it -= s.ints;
    rt -= s.reals;
    starts[k++] = it;
  }
  *count = k;
  return true;
}

// Shape of the record that starts at int index base (from its top).
mip_record_shape shape_from(const poststack *st, const int *starts, int k, int total_ints,
                            int rtop) {
  const int top = k == 0 ? total_ints : starts[k - 1];
  mip_record_shape s{};
  if (!mip_record_at(st->istack, top, rtop, &s)) s = {st->istack[top - 1], 1, 0};
  return s;
}

}  // namespace

int mip_use_pre_stack_red_x(const poststack *st, double *xred, const double *xfull, int *iwork,
                            int iwork_len, double *dwork, int allow_slacks) {
  const int nslack = st->nslack;
  if (nslack >= 1 && !allow_slacks) return 0;
  const int N = st->norig + nslack;
  for (int j = 0; j < st->norig; ++j) dwork[j] = xfull[j];
  for (int j = st->norig; j < N; ++j) dwork[j] = 0.0;
  int nrec = 0;
  if (!locate_records(st, iwork, iwork_len, &nrec, false)) return 0;
  auto ok = [&](int j) { return j >= 0 && j < N; };
  // Double-stack bottom of each record: walk up accumulating.
  int rbase = 0;
  for (int k = nrec - 1; k >= 0; --k) {
    const int top = k == 0 ? st->inuse : iwork[k - 1];
    mip_record_shape s;
    if (!mip_record_at(st->istack, top, st->rinuse - 0, &s)) return 0;
    const int *b = st->istack + iwork[k];
    const double *r = st->rstack + rbase;
    rbase += s.reals;
    switch (s.op) {
      case MREC_MERGED: {
        const mrec::merged m = mrec::merged::read(b, r);
        const int c = decode(m.into);
        if (!ok(m.a) || !ok(m.b) || !ok(c)) return 0;
        dwork[c] = m.ratio * dwork[m.a] + dwork[m.b];
        break;
      }
      case MREC_SHIFT: {
        const mrec::shift m = mrec::shift::read(b, r);
        if (!ok(m.col)) return 0;
        dwork[m.col] -= m.by;
        break;
      }
      case MREC_AFFINE: {
        const mrec::affine m = mrec::affine::read(b, r);
        if (!ok(m.col)) return 0;
        dwork[m.col] = (dwork[m.col] - m.offset) / m.factor;
        break;
      }
      case MREC_SCALE: {
        const mrec::scale m = mrec::scale::read(b, r);
        if (!ok(m.col)) return 0;
        dwork[m.col] /= m.factor;
        break;
      }
      case MREC_SEMIBIN: {
        const mrec::semibin g = mrec::semibin::read(s, b, r);
        const int K = g.count;
        if (K == 0) break;
        double A = 0.0, B = 0.0;
        for (int t = 0; t < 2 * K; t += 2) {
          const int pk = g.pairs[t], qk = g.pairs[t + 1];
          if (!ok(pk) || qk == 0 || !ok(std::abs(qk) - 1)) return 0;
          A += g.vals[t] * dwork[pk];
          B += qk > 0 ? dwork[qk - 1] : 1.0 - dwork[-qk - 1];
        }
        dwork[g.pairs[2 * K - 2]] = A;
        dwork[std::abs(g.pairs[2 * K - 1]) - 1] = B;
        break;
      }
      case MREC_COLMAP: {
        const mrec::colmap m = mrec::colmap::read(s, b);
        for (int i = 0; i < st->nred; ++i) xred[i] = 0.0;
        for (int i = m.count - 1; i >= 0; --i) {
          if (m.cols[i] >= N) return 0;
          if (m.cols[i] >= 0 && i < st->nred) xred[i] = dwork[m.cols[i]];
        }
        return 1;
      }
      default: break;  // 2, 3, 4, 5, 7, 13, 15: the column stays behind
    }
  }
  for (int i = 0; i < st->nred && i < N; ++i) xred[i] = dwork[i];
  return 1;
}

int mip_use_pre_stack_red_int_list_x(const poststack *st, int count, const int *cols,
                                     const int *vals, int *out_count, int *out_cols,
                                     int *out_vals, int *iwork, int iwork_len, int *mark_work) {
  *out_count = 0;
  const int N = st->norig + st->nslack;
  int *mark = mark_work, *val = mark_work + N;
  for (int j = 0; j < 2 * N; ++j) mark_work[j] = 0;
  for (int t = 0; t < count; ++t) {
    if (cols[t] < 0 || cols[t] >= N) return 0;
    mark[cols[t]] = 1, val[cols[t]] = vals[t];
  }
  int nrec = 0;
  if (!locate_records(st, iwork, iwork_len, &nrec, true)) return 0;
  auto ok = [&](int j) { return j >= 0 && j < N; };
  int rbase = 0;
  for (int k = nrec - 1; k >= 0; --k) {
    const mip_record_shape s = shape_from(st, iwork, k, st->inuse, st->rinuse);
    const int *b = st->istack + iwork[k];
    const double *r = st->rstack + rbase;
    rbase += s.reals;
    switch (s.op) {
      case MREC_FIXED: {
        const int j = mrec::fixed::read(b, r).col;
        if (ok(j)) mark[j] = 0;
        break;
      }
      case MREC_FIXED_INT: {
        const int j = mrec::fixed_int::read(b).col;
        if (ok(j)) mark[j] = 0;
        break;
      }
      case MREC_COMPLEMENT: {
        const int j = mrec::complement::read(b).col;
        if (ok(j)) mark[j] = 0;
        break;
      }
      case MREC_ELIMINATED: {
        const mrec::eliminated e = mrec::eliminated::read(s, b, r);
        const int j = decode(e.col);
        if (!ok(j)) return 0;
        // One term left: the kept column follows from the removed one's value.
        if (mark[j] && e.count == 1 && ok(decode(e.cols[0]))) {
          const int k1 = decode(e.cols[0]);
          mark[k1] = 1;
          val[k1] = static_cast<int>((e.rhs - e.aj * val[j]) / e.coef[0] + 1e-10);
        }
        mark[j] = 0;
        break;
      }
      case MREC_MERGED: {
        const mrec::merged m = mrec::merged::read(b, r);
        const int c = decode(m.into);
        if (!ok(m.a) || !ok(m.b) || !ok(c)) return 0;
        const bool both = mark[m.a] && mark[m.b];
        const int v = both ? static_cast<int>(val[m.b] + m.ratio * val[m.a]) : 0;
        mark[m.a] = mark[m.b] = 0;
        if (both) mark[c] = 1, val[c] = v;
        break;
      }
      case MREC_SHIFT: {
        const mrec::shift m = mrec::shift::read(b, r);
        if (ok(m.col) && mark[m.col]) val[m.col] -= static_cast<int>(m.by);
        break;
      }
      case MREC_AFFINE: {
        const mrec::affine m = mrec::affine::read(b, r);
        if (ok(m.col) && mark[m.col])
          val[m.col] = static_cast<int>((val[m.col] - m.offset) / m.factor);
        break;
      }
      case MREC_SCALE: {
        const mrec::scale m = mrec::scale::read(b, r);
        if (ok(m.col) && mark[m.col]) val[m.col] = static_cast<int>(val[m.col] / m.factor);
        break;
      }
      case MREC_SEMIBIN: {
        const mrec::semibin g = mrec::semibin::read(s, b, r);
        const int K = g.count;
        if (K == 0) break;  // no columns to mark
        const int p0 = g.pairs[2 * K - 2], q0 = std::abs(g.pairs[2 * K - 1]) - 1;
        bool all = true;
        double A = 0.0, B = 0.0;
        for (int t = 0; t < 2 * K; t += 2) {
          const int pk = g.pairs[t], qk = g.pairs[t + 1];
          if (!ok(pk) || qk == 0 || !ok(std::abs(qk) - 1)) return 0;
          const int qc = std::abs(qk) - 1;
          if (!mark[pk] || !mark[qc]) all = false;
          A += g.vals[t] * val[pk];
          B += qk > 0 ? val[qc] : 1 - val[qc];
        }
        if (all) {
          mark[p0] = mark[q0] = 1;
          val[p0] = static_cast<int>(A), val[q0] = static_cast<int>(B);
        }
        break;
      }
      case MREC_COLMAP: {
        const mrec::colmap m = mrec::colmap::read(s, b);
        for (int i = m.count - 1; i >= 0; --i) {
          const int o = m.cols[i];
          if (o >= N) return 0;
          if (o >= 0 && mark[o]) {
            out_cols[*out_count] = i, out_vals[*out_count] = val[o];
            ++*out_count;
          }
        }
        return 1;
      }
      default: break;  // 2, 7, 12, 15 and unknown records
    }
  }
  for (int t = 0; t < count; ++t) out_cols[t] = cols[t], out_vals[t] = vals[t];
  *out_count = count;
  return 1;
}
