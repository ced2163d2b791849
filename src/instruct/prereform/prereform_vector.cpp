// Vector operators expanded into scalar code when a row is loaded: vector
// pushes become separate pushes, and the products, conditional sums, table
// lookups and quadratic forms over operand lists are written out with the
// elementary operators, each operand's code copied from the buffer as often
// as the expansion uses it.
#include <vector>

#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/prereform/prereform.h"

namespace {

// The n pushes of a vector push; strings fold to numbers as single pushes do.
int vector_push(PrereformCopy &c, int op) {
  if (c.pos + 1 >= c.end) return ZQERR_INSTRUCTION_SYNTAX;
  const int n = c.code[c.pos + 1];
  if (n < 1) return ++c.pos, 0;
  if (c.pos + 1 + n >= c.end) return ZQERR_INSTRUCTION_SYNTAX;
  const int single = op == EP_VPUSH_NUM ? EP_PUSH_NUM : op == EP_VPUSH_VAR ? EP_PUSH_VAR : EP_PUSH_STR;
  const bool folds = (c.relax == 1 || c.relax < 0) && single == EP_PUSH_STR;
  for (int k = 0; k < n; ++k) {
    const int w = c.code[c.pos + 2 + k];
    if (int rc = c.push_entry(c.pos, single == EP_PUSH_VAR ? 1 : 0)) return rc;
    int rc = 0;
    if (folds && w >= 0 && w < static_cast<int>(c.st.strs.values.size()))
      rc = PushNumber(c.eq, c.st.nums, c.st.strs.values[static_cast<size_t>(w)]);
    else if (!(rc = c.word(single)))
      rc = c.word(w);
    if (rc) return rc;
  }
  c.pos += 1 + n;
  return 0;
}

// Takes the top n entries into the buffer (2067 when the stack holds fewer).
int take(PrereformCopy &c, long long n, std::vector<int> &at) {
  if (n < 1 || n > c.top + 1) return ZQERR_INSTRUCTION_SYNTAX;
  const int first = c.top - static_cast<int>(n) + 1;
  if (int rc = c.take_operands(first, at)) return rc;
  c.merge(static_cast<int>(n));
  return 0;
}

int count_word(PrereformCopy &c, int k, int *value) {
  if (c.pos + k >= c.end) return ZQERR_INSTRUCTION_SYNTAX;
  *value = c.code[c.pos + k];
  return 0;
}

// x1 x2 * x3 * ...
int vmult(PrereformCopy &c, int n) {
  std::vector<int> at;
  if (int rc = take(c, n, at)) return rc;
  for (int k = 0; k < n; ++k) {
    if (int rc = c.piece(at, k)) return rc;
    if (k > 0)
      if (int rc = c.word(EP_MULTIPLY)) return rc;
  }
  return 0;
}

// Sum over the a elements of the products over the b vectors.
int sumprod(PrereformCopy &c, int a, int b) {
  if (a < 1 || b < 1) return ZQERR_INSTRUCTION_SYNTAX;
  std::vector<int> at;
  if (int rc = take(c, static_cast<long long>(a) * b, at)) return rc;
  for (int j = 0; j < a; ++j) {
    for (int k = 0; k < b; ++k) {
      if (int rc = c.piece(at, k * a + j)) return rc;
      if (k > 0)
        if (int rc = c.word(EP_MULTIPLY)) return rc;
    }
    if (j > 0)
      if (int rc = c.word(EP_PLUS)) return rc;
  }
  return 0;
}

// Operands x, k1..kn, v1..vn: SUM over j of (k_j = x) v_j.
int sumif(PrereformCopy &c, int n) {
  std::vector<int> at;
  if (int rc = take(c, 2LL * n + 1, at)) return rc;
  for (int j = 1; j <= n; ++j) {
    int rc = c.piece(at, j);
    if (!rc) rc = c.piece(at, 0);
    if (!rc) rc = c.word(EP_EQUAL);
    if (!rc) rc = c.piece(at, n + j);
    if (!rc) rc = c.word(EP_MULTIPLY);
    if (rc) return rc;
  }
  if (int rc = c.word(EP_SUM)) return rc;
  return c.word(n);
}

// Operands x, k1..kn, r1..rn; m = 0 exact match, else range match; 1e30
// when nothing matches.
int vlookup(PrereformCopy &c, int n, int m) {
  std::vector<int> at;
  if (int rc = take(c, 2LL * n + 1, at)) return rc;
  for (int j = 1; j <= n; ++j) {
    int rc = c.piece(at, 0);
    if (!rc) rc = c.piece(at, j);
    if (!rc) rc = c.word(m == 0 ? EP_EQUAL : EP_LTHAN);
    if (!rc) rc = m == 0 ? c.piece(at, n + j) : j == 1 ? c.word(EP_PUSH_NUM) : c.piece(at, n + j - 1);
    if (!rc && m != 0 && j == 1) rc = c.word(-3);
    if (rc) return rc;
  }
  int rc = m == 0 ? c.word(EP_PUSH_NUM) : c.piece(at, 2 * n);
  if (!rc && m == 0) rc = c.word(-3);
  for (int j = 0; j < n && !rc; ++j) rc = c.word(EP_IF);
  return rc;
}

// Operands Q (n x n, row by row) then x1..xn: x'Qx row by row.
int quadprod(PrereformCopy &c, int n) {
  if (n < 1) return ZQERR_INSTRUCTION_SYNTAX;
  std::vector<int> at;
  if (int rc = take(c, static_cast<long long>(n) * n + n, at)) return rc;
  auto q = [&](int j, int k) { return c.piece(at, j * n + k); };
  auto x = [&](int j) { return c.piece(at, n * n + j); };
  for (int j = 0; j < n; ++j) {
    int rc = q(j, j);
    if (!rc) rc = x(j);
    if (!rc) rc = c.word(EP_MULTIPLY);
    for (int k = j + 1; k < n && !rc; ++k) {
      rc = q(j, k);
      if (!rc) rc = q(k, j);
      if (!rc) rc = c.word(EP_PLUS);
      if (!rc) rc = x(k);
      if (!rc) rc = c.word(EP_MULTIPLY);
      if (!rc) rc = c.word(EP_PLUS);
    }
    if (!rc) rc = x(j);
    if (!rc) rc = c.word(EP_MULTIPLY);
    if (!rc && j > 0) rc = c.word(EP_PLUS);
    if (rc) return rc;
  }
  return 0;
}

}  // namespace

int prereform_vector_op(PrereformCopy &c, int op) {
  if (op == EP_VPUSH_NUM || op == EP_VPUSH_VAR || op == EP_VPUSH_STR) return vector_push(c, op);
  int n = 0, m = 0;
  if (int rc = count_word(c, 1, &n)) return rc;
  if (op == EP_SUMPROD || op == EP_VLOOKUP)
    if (int rc = count_word(c, 2, &m)) return rc;
  int rc = 0;
  switch (op) {
    case EP_VMULT: rc = vmult(c, n); break;
    case EP_SUMPROD: rc = sumprod(c, n, m); break;
    case EP_SUMIF: rc = n < 1 ? ZQERR_INSTRUCTION_SYNTAX : sumif(c, n); break;
    case EP_VLOOKUP: rc = n < 1 ? ZQERR_INSTRUCTION_SYNTAX : vlookup(c, n, m); break;
    default: rc = quadprod(c, n); break;
  }
  if (rc) return rc;
  c.pos += op == EP_SUMPROD || op == EP_VLOOKUP ? 2 : 1;
  return 0;
}
