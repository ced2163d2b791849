// The MIP presolve records on the postsolve stack: one typed record per
// reduction with its push (writing the record's ints and doubles) and its
// read (the typed view of a record found on the stacks), and the shape of
// every record: how many ints (opcode included) and doubles it holds, read
// from its opcode and count operand. The replay and the forward maps walk
// the stacks record by record with the shape, refuse a record that reaches
// below the bottom of either stack, and read each record through its type,
// so the layout of a record is written down once, here.
#pragma once

#include "presolve/poststack.h"

// Opcodes of the MIP presolve records (the topmost int of each record).
// The record shape below, the replay (mip_replay.cpp) and the forward maps
// (mip_forward.cpp) switch on them and must agree.
enum : int {
  MREC_NOOP = 2,           // nothing to undo
  MREC_FIXED = 3,          // column fixed at a value: x_j = r0
  MREC_FIXED_INT = 4,      // column fixed at an integer value held among the ints
  MREC_ELIMINATED = 5,     // column substituted out through a row
  MREC_COLMAP = 6,         // reduced-model columns to loaded columns
  MREC_MODEL_BOUND = 7,    // bound written back into the loaded model
  MREC_MERGED = 8,         // duplicate columns merged into one
  MREC_SHIFT = 9,          // x_j = x'_j + r0
  MREC_AFFINE = 10,        // x_j = r0 + r1 x'_j
  MREC_SCALE = 11,         // x_j = r0 x'_j
  MREC_COMPLEMENT = 13,    // a binary equal to another one or to its complement
  MREC_SEMIBIN = 14,       // semi-binary group split into pairs
  MREC_MIN_BINARIES = 15   // column equal to the least of binary literals
};

struct mip_record_shape {
  int op;    // opcode (MREC_*)
  int ints;  // ints of the record, opcode included
  int reals; // doubles of the record
};

// Shape of the record whose opcode is istack[itop - 1], checked against the
// ints (itop) and doubles (rtop) left below it. false for an unknown opcode,
// a negative count or a record longer than what is left.
inline bool mip_record_at(const int *is, int itop, int rtop, mip_record_shape *r) {
  if (itop < 1) return false;
  const int op = is[itop - 1];
  int ni = 0, nr = 0;
  auto count_at = [&](int depth, int *c) {  // count operand depth ints below the top
    if (itop < depth) return false;
    *c = is[itop - depth];
    return *c >= 0 && *c <= itop;
  };
  int c = 0;
  switch (op) {
    case MREC_NOOP: ni = 1; break;
    case MREC_FIXED: case MREC_MODEL_BOUND: case MREC_SHIFT: case MREC_SCALE: ni = 2, nr = 1; break;
    case MREC_FIXED_INT: case MREC_COMPLEMENT: ni = 3; break;
    case MREC_ELIMINATED:  // k1 .. kL, L, code, j, opcode
      if (!count_at(4, &c)) return false;
      ni = c + 4, nr = c + 4;
      break;
    case MREC_COLMAP:
      if (!count_at(2, &c)) return false;
      ni = c + 2;
      break;
    case MREC_MERGED: ni = 4, nr = 5; break;
    case MREC_AFFINE: ni = 2, nr = 2; break;
    case MREC_SEMIBIN:
      if (!count_at(2, &c) || c > itop / 2) return false;
      ni = 2 * c + 2, nr = 2 * c;
      break;
    case MREC_MIN_BINARIES:  // k1 .. kL, L, j, opcode
      if (!count_at(3, &c)) return false;
      ni = c + 3;
      break;
    default: return false;
  }
  if (ni > itop || nr > rtop) return false;
  *r = {op, ni, nr};
  return true;
}

// ---- Typed records -----------------------------------------------------------------------------
// Each record type has `push` (1 pushed, 0 no room: nothing is left on the
// stacks then) and `read` (the record whose ints start at b and doubles at
// r, of shape s). The layout of each is given bottom to top; column operands
// that carry a flag are stored complemented (~j).
namespace mrec {

// Room for a record of ni ints and nr doubles; on failure both stacks are as before.
inline bool reserve(poststack *st, int ni, int nr, int **ip, double **rp) {
  const int isave = st->inuse;
  *ip = get_post_stack_ispace(st, ni);
  if (!*ip) return false;
  *rp = nullptr;
  if (nr == 0) return true;
  *rp = get_post_stack_rspace(st, nr);
  if (*rp) return true;
  st->inuse = isave;
  return false;
}

// Nothing to undo. Ints: op.
struct noop {
  static int push(poststack *st) {
    int *ip;
    double *rp;
    if (!reserve(st, 1, 0, &ip, &rp)) return 0;
    ip[0] = MREC_NOOP;
    return 1;
  }
};

// Column `col` fixed at `value`. Ints: col, op; doubles: value.
struct fixed {
  int col;
  double value;
  static int push(poststack *st, int col, double value) {
    int *ip;
    double *rp;
    if (!reserve(st, 2, 1, &ip, &rp)) return 0;
    ip[0] = col, ip[1] = MREC_FIXED, rp[0] = value;
    return 1;
  }
  static fixed read(const int *b, const double *r) { return {b[0], r[0]}; }
};

// Integer column `col` fixed at the integer `value`. Ints: value, col, op.
struct fixed_int {
  int value;
  int col;
  static int push(poststack *st, int value, int col) {
    int *ip;
    double *rp;
    if (!reserve(st, 3, 0, &ip, &rp)) return 0;
    ip[0] = value, ip[1] = col, ip[2] = MREC_FIXED_INT;
    return 1;
  }
  static fixed_int read(const int *b) { return {b[0], b[1]}; }
};

// Column `col` (complemented: the row keeps the column) substituted out
// through a row: col = (rhs - sum coef_t x_{cols_t}) / aj, clipped to
// [lb, ub]; a non-zero `code` rounds a fractional binary value (code < 0 up).
// Ints: cols[0..count), count, code, col, op; doubles: coef[0..count), aj,
// rhs, lb, ub.
struct eliminated {
  int count;
  const int *cols;
  const double *coef;
  int code;
  int col;
  double aj, rhs, lb, ub;
  // Writes the terms one by one into room reserved for at most `room` of
  // them; finish gives back what the terms did not use.
  struct writer {
    poststack *st;
    int *ip;
    double *rp;
    int isave, rsave, terms;
    void add(int k, double a) { ip[terms] = k, rp[terms] = a, ++terms; }
    void finish(int code, int col, double aj, double rhs, double lb, double ub) {
      const int c = terms;
      ip[c] = c, ip[c + 1] = code, ip[c + 2] = col, ip[c + 3] = MREC_ELIMINATED;
      rp[c] = aj, rp[c + 1] = rhs, rp[c + 2] = lb, rp[c + 3] = ub;
      st->inuse = isave + c + 4;
      st->rinuse = rsave + c + 4;
    }
  };
  // false when there is no room for `room` terms (nothing reserved then).
  static bool begin(poststack *st, int room, writer *w) {
    *w = {st, nullptr, nullptr, st->inuse, st->rinuse, 0};
    return reserve(st, room + 4, room + 4, &w->ip, &w->rp);
  }
  static eliminated read(const mip_record_shape &s, const int *b, const double *r) {
    const int L = b[s.ints - 4];
    return {L, b, r, b[s.ints - 3], b[s.ints - 2], r[L], r[L + 1], r[L + 2], r[L + 3]};
  }
};

// Columns of the reduced model: reduced column t is loaded column cols[t]
// (negative: none). Ints: cols[0..count), count, op.
struct colmap {
  int count;
  const int *cols;
  static int push(poststack *st, int count, const int *cols) {
    int *ip;
    double *rp;
    if (!reserve(st, count + 2, 0, &ip, &rp)) return 0;
    for (int t = 0; t < count; ++t) ip[t] = cols[t];
    ip[count] = count, ip[count + 1] = MREC_COLMAP;
    return 1;
  }
  static colmap read(const mip_record_shape &s, const int *b) { return {b[s.ints - 2], b}; }
};

// Bound written back into the loaded model: the lower bound of col, or the
// upper bound of ~col when col is complemented. Ints: col, op; doubles: value.
struct model_bound {
  int col;
  double value;
  static int push(poststack *st, int col, double value) {
    int *ip;
    double *rp;
    if (!reserve(st, 2, 1, &ip, &rp)) return 0;
    ip[0] = col, ip[1] = MREC_MODEL_BOUND, rp[0] = value;
    return 1;
  }
  static model_bound read(const int *b, const double *r) { return {b[0], r[0]}; }
};

// Duplicate columns a and b merged into column `into` = ratio x_a + x_b
// (complemented: an integer pair); the bounds of a and b split it back.
// Ints: a, b, into, op; doubles: lb_a, ub_a, lb_b, ub_b, ratio.
struct merged {
  int a, b, into;
  double lb_a, ub_a, lb_b, ub_b, ratio;
  static int push(poststack *st, const merged &m) {
    int *ip;
    double *rp;
    if (!reserve(st, 4, 5, &ip, &rp)) return 0;
    ip[0] = m.a, ip[1] = m.b, ip[2] = m.into, ip[3] = MREC_MERGED;
    rp[0] = m.lb_a, rp[1] = m.ub_a, rp[2] = m.lb_b, rp[3] = m.ub_b, rp[4] = m.ratio;
    return 1;
  }
  static merged read(const int *b, const double *r) {
    return {b[0], b[1], b[2], r[0], r[1], r[2], r[3], r[4]};
  }
};

// x_col = x'_col + shift. Ints: col, op; doubles: shift.
struct shift {
  int col;
  double by;
  static int push(poststack *st, int col, double by) {
    int *ip;
    double *rp;
    if (!reserve(st, 2, 1, &ip, &rp)) return 0;
    ip[0] = col, ip[1] = MREC_SHIFT, rp[0] = by;
    return 1;
  }
  static shift read(const int *b, const double *r) { return {b[0], r[0]}; }
};

// x_col = offset + factor x'_col. Ints: col, op; doubles: offset, factor.
struct affine {
  int col;
  double offset, factor;
  static int push(poststack *st, int col, double offset, double factor) {
    int *ip;
    double *rp;
    if (!reserve(st, 2, 2, &ip, &rp)) return 0;
    ip[0] = col, ip[1] = MREC_AFFINE, rp[0] = offset, rp[1] = factor;
    return 1;
  }
  static affine read(const int *b, const double *r) { return {b[0], r[0], r[1]}; }
};

// x_col = factor x'_col. Ints: col, op; doubles: factor.
struct scale {
  int col;
  double factor;
  static int push(poststack *st, int col, double factor) {
    int *ip;
    double *rp;
    if (!reserve(st, 2, 1, &ip, &rp)) return 0;
    ip[0] = col, ip[1] = MREC_SCALE, rp[0] = factor;
    return 1;
  }
  static scale read(const int *b, const double *r) { return {b[0], r[0]}; }
};

// Binary `other` equal to the complement of binary `col`, or (other
// complemented) equal to it. Ints: col, other, op.
struct complement {
  int col;
  int other;
  static int push(poststack *st, int col, int other) {
    int *ip;
    double *rp;
    if (!reserve(st, 3, 0, &ip, &rp)) return 0;
    ip[0] = col, ip[1] = other, ip[2] = MREC_COMPLEMENT;
    return 1;
  }
  static complement read(const int *b) { return {b[0], b[1]}; }
};

// Semi-binary group split into `count` pairs: pair t is the continuous
// column pairs[2t] with its ratio vals[2t] and bound vals[2t + 1], and the
// binary literal pairs[2t + 1] (+-(1 + column), negative: complemented).
// Pair 0 of the caller's order is on top. Ints: pairs[0..2 count), count,
// op; doubles: vals[0..2 count).
struct semibin {
  int count;
  const int *pairs;
  const double *vals;
  // Room for `count` pairs, written by the caller into *ip and *rp
  // (2 count each) before anything else is pushed.
  static int push(poststack *st, int count, int **ip, double **rp) {
    int *i;
    double *r;
    const int isave = st->inuse;
    i = get_post_stack_ispace(st, 2 * count + 2);
    r = i ? get_post_stack_rspace(st, 2 * count) : nullptr;
    if (!r) {
      st->inuse = isave;
      return 0;
    }
    i[2 * count] = count, i[2 * count + 1] = MREC_SEMIBIN;
    *ip = i, *rp = r;
    return 1;
  }
  static semibin read(const mip_record_shape &s, const int *b, const double *r) {
    return {b[s.ints - 2], b, r};
  }
};

// Column `col` (complemented: 1 - col) equal to the least of the binary
// literals lits[0..count) (a literal e stands for 1 - x_e, ~e for x_e).
// Ints: lits[0..count), count, col, op.
struct min_binaries {
  int count;
  const int *lits;
  int col;
  // Room for `count` literals, written by the caller into *ip.
  static int push(poststack *st, int count, int col, int **ip) {
    int *i;
    double *r;
    if (!reserve(st, count + 3, 0, &i, &r)) return 0;
    i[count] = count, i[count + 1] = col, i[count + 2] = MREC_MIN_BINARIES;
    *ip = i;
    return 1;
  }
  static min_binaries read(const mip_record_shape &s, const int *b) {
    return {b[s.ints - 3], b, b[s.ints - 2]};
  }
};

}  // namespace mrec
