// Enumeration of integer expressions: an expression of at most seven
// integer variables with fewer than 1024 value combinations is written as a
// table, one binary per combination, rows that choose exactly one and tie
// each variable to the chosen combination. Functions of such an expression
// and quotients by it then become sums of values times binaries. Entries
// are kept for the run so that the same expression shares its binaries.
#include <algorithm>
#include <cmath>

#include "global/linearize/linearize.h"

namespace {

constexpr int kMaxEnumVars = 7;     // an eighth variable makes it not enumerable
constexpr int kMaxCombos = 1024;    // this many combinations or more: not enumerable
constexpr double kBoundClip = 1073741824.0;  // 2^30: integer bounds are clipped to it

int find_entry(const LnzRun &r, const Equation &l, int first, int end) {
  for (size_t k = 0; k < r.enum_table.size(); ++k) {
    const std::vector<int> &c = r.enum_table[k].code;
    if (static_cast<int>(c.size()) == end - first &&
        std::equal(c.begin(), c.end(), l.code.begin() + first))
      return static_cast<int>(k);
  }
  return -1;
}

// The variables of the code, in order of first appearance; -1 when one is
// continuous or there are too many.
int collect_vars(const LnzRun &r, const Equation &l, int first, int end, std::vector<int> *vars) {
  for (int k = first; k < end;) {
    const int w = l.code[static_cast<size_t>(k)];
    if (w == 0) { ++k; continue; }
    if (w == EP_PUSH_VAR) {
      const int v = l.code[static_cast<size_t>(k) + 1];
      if (std::find(vars->begin(), vars->end(), v) == vars->end()) {
        if (!int_type_ok(r.st->vars.types[static_cast<size_t>(v)])) return -1;
        if (static_cast<int>(vars->size()) == kMaxEnumVars) return -1;
        vars->push_back(v);
      }
    }
    k += argument_count(l.code.data(), k);
  }
  return 0;
}

}  // namespace

int expression_integer_enumerate(LnzRun &r, int kind, int first, int end, LnzEnum *out) {
  *out = LnzEnum{};
  const Equation &l = lnz_list(*r.st, kind);
  out->cache = find_entry(r, l, first, end);
  if (out->cache >= 0) return 0;
  if (collect_vars(r, l, first, end, &out->vars) < 0) return out->c = -1, out->n = 0, 0;
  out->c = static_cast<int>(out->vars.size());
  if (out->c == 0) return 0;
  VariableTable &vt = r.st->vars;
  std::vector<int> lo(static_cast<size_t>(out->c)), hi(lo.size());
  long long n = 1;
  for (int i = 0; i < out->c; ++i) {
    const size_t v = static_cast<size_t>(out->vars[static_cast<size_t>(i)]);
    lo[static_cast<size_t>(i)] = static_cast<int>(std::round(std::max(-kBoundClip, vt.lb[v])));
    hi[static_cast<size_t>(i)] = static_cast<int>(std::round(std::min(kBoundClip - 1, vt.ub[v])));
    n *= std::max(0, hi[static_cast<size_t>(i)] - lo[static_cast<size_t>(i)] + 1);
    if (n >= kMaxCombos) return out->n = -1, 0;
  }
  out->n = static_cast<int>(n);
  if (n < 1) return out->n = 0, 0;
  // The start point is put back after the enumeration.
  std::vector<double> saved(out->c);
  for (int i = 0; i < out->c; ++i) saved[static_cast<size_t>(i)] = vt.start[static_cast<size_t>(out->vars[static_cast<size_t>(i)])];
  std::vector<int> cur(lo);
  out->combos.resize(static_cast<size_t>(n * out->c));
  out->values.resize(static_cast<size_t>(n));
  int rc = 0;
  for (int k = 0; k < n && !rc; ++k) {
    for (int i = 0; i < out->c; ++i) {
      out->combos[static_cast<size_t>(k * out->c + i)] = cur[static_cast<size_t>(i)];
      vt.start[static_cast<size_t>(out->vars[static_cast<size_t>(i)])] = cur[static_cast<size_t>(i)];
    }
    double v = 0;
    rc = exec_instruct(r.model, 1, kind, -1, 0, first, end, vt.start.data(), nullptr, nullptr, &v,
                       nullptr, nullptr, nullptr, false);
    out->values[static_cast<size_t>(k)] = v;
    for (int i = out->c - 1; i >= 0; --i) {  // odometer step
      if (++cur[static_cast<size_t>(i)] <= hi[static_cast<size_t>(i)]) break;
      cur[static_cast<size_t>(i)] = lo[static_cast<size_t>(i)];
    }
  }
  for (int i = 0; i < out->c; ++i) vt.start[static_cast<size_t>(out->vars[static_cast<size_t>(i)])] = saved[static_cast<size_t>(i)];
  return rc;
}

int LNZ_int_add_vars_cons(LnzRun &r, const int *words, int len, const LnzEnum &e,
                          std::vector<int> *binaries) {
  binaries->assign(static_cast<size_t>(e.n), 0);
  for (int k = 0; k < e.n; ++k)
    if (int rc = lnz_var(r, 'B', 0, 1, &(*binaries)[static_cast<size_t>(k)])) return rc;
  IntEnumEntry entry;
  entry.code.assign(words, words + len);
  entry.vars = e.vars, entry.combos = e.combos, entry.values = e.values;
  entry.binaries = *binaries;
  r.enum_table.push_back(std::move(entry));
  LnzRow one(r);
  one.n(kOpOne);
  for (int k = 0; k < e.n; ++k) one.v((*binaries)[static_cast<size_t>(k)], -1);
  if (int rc = one.close('E')) return rc;
  for (int i = 0; i < e.c; ++i) {
    LnzRow tie(r);
    tie.v(e.vars[static_cast<size_t>(i)]);
    for (int k = 0; k < e.n; ++k)
      tie.fresh(e.combos[static_cast<size_t>(k * e.c + i)])
          .pv((*binaries)[static_cast<size_t>(k)])
          .raw(EP_MULTIPLY)
          .join(-1);
    if (int rc = tie.close('E')) return rc;
  }
  return 0;
}

namespace {

// The binaries and values of an enumerable operand [b, e), or none.
int operand_table(LnzRun &r, int kind, int b, int e, std::vector<int> *bin,
                  std::vector<double> *val, bool *ok) {
  *ok = false;
  LnzEnum en;
  if (int rc = expression_integer_enumerate(r, kind, b, e, &en)) return rc;
  if (en.cache >= 0) {
    *bin = r.enum_table[static_cast<size_t>(en.cache)].binaries;
    *val = r.enum_table[static_cast<size_t>(en.cache)].values;
  } else if (en.n >= 1) {
    const Equation &l = lnz_list(*r.st, kind);
    std::vector<int> words(l.code.begin() + b, l.code.begin() + e);
    if (int rc = LNZ_int_add_vars_cons(r, words.data(), e - b, en, bin)) return rc;
    *val = en.values;
  } else {
    return 0;
  }
  *ok = true;
  return 0;
}

// A combination that cannot be used is excluded for every user of its binary.
void exclude(LnzRun &r, int b) { r.st->vars.ub[static_cast<size_t>(b)] = 0; }

}  // namespace

int DoUnaryOperatorMagic_int(LnzRun &r, int kind, int pos, int opcode, LnzStack &s) {
  const int o = s.start[static_cast<size_t>(s.top)];
  LnzMark mark(r, kind);
  std::vector<int> bin;
  std::vector<double> val;
  bool ok = false;
  if (int rc = operand_table(r, kind, o, pos, &bin, &val, &ok)) return mark.fail(rc);
  if (!ok) return 0;
  std::vector<double> f(bin.size(), 0.0);
  for (size_t k = 0; k < bin.size(); ++k) {
    // An undefined value or one beyond the limit excludes its combination.
    if (compute_function(opcode, &val[k], &f[k]) != 0 || !std::isfinite(f[k]) ||
        std::fabs(f[k]) >= kValueLimit) {
      f[k] = kLnzInf;
      exclude(r, bin[k]);
    }
  }
  double zlo = 0, zhi = 0;
  lnz_value_hull(r, f.data(), bin.data(), static_cast<int>(bin.size()), 1, 1, &zlo, &zhi);
  int z = 0;
  if (int rc = lnz_var(r, 'C', zlo, zhi, &z)) return mark.fail(rc);
  LnzRow row(r);
  row.v(z);
  for (size_t k = 0; k < bin.size(); ++k)
    if (f[k] != kLnzInf) row.fresh(f[k]).pv(bin[k]).raw(EP_MULTIPLY).join(-1);
  if (int rc = row.close('E')) return mark.fail(rc);
  lnz_replace_var(lnz_list(*r.st, kind), o, pos, z);
  return 0;
}

int DoDivideMagic_int(LnzRun &r, int kind, int pos, LnzStack &s) {
  const int A = s.start[static_cast<size_t>(s.top - 1)], B = s.start[static_cast<size_t>(s.top)];
  LnzMark mark(r, kind);
  std::vector<int> bin;
  std::vector<double> val;
  bool ok = false;
  if (int rc = operand_table(r, kind, B, pos, &bin, &val, &ok)) return mark.fail(rc);
  if (!ok) return 0;
  const double tau = lnz_dparam(r.model, ZQ_DPARAM_GOP_FLTTOL, 1e-10);
  for (size_t k = 0; k < bin.size(); ++k) {
    if (std::fabs(val[k]) < tau) {
      val[k] = kLnzInf;
      exclude(r, bin[k]);
    } else {
      val[k] = 1 / val[k];
    }
  }
  if (int rc = DoPDTMagic_int_man(r, kind, A, pos, A, B, static_cast<int>(bin.size()), bin.data(),
                                  val.data()))
    return mark.fail(rc);
  return 0;
}
