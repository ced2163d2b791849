// The Hessian structure that the row parser builds when the model asks for
// Hessian groups (bit value 2 of ZQ_IPARAM_NLP_AUTOHESS). While a row is
// analysed, every nonlinear operation files the variables of its operands
// and the pairs that meet in it: all pairs of the merged operands for a
// function, only the cross pairs for a product. When the row is done a
// linear or quadratic row contributes its constant second derivatives and
// a general nonlinear row the pattern of its flagged pairs, so a solver that
// takes whole Hessians knows where the nonzeros can be before any point is
// evaluated.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "instruct/deriv.h"
#include "instruct/exec_state.h"

namespace {

std::uint64_t pair_key(int a, int b) {
  const std::uint64_t i = static_cast<std::uint64_t>(std::max(a, b));
  const std::uint64_t j = static_cast<std::uint64_t>(std::min(a, b));
  return i * (i + 1) / 2 + j;
}

void add_member(HessGroup &g, int v) {
  if (g.pos[static_cast<size_t>(v)] != 0) return;
  g.members.push_back(v);
  g.pos[static_cast<size_t>(v)] = static_cast<int>(g.members.size());
}

bool grouping(const ExecState &s) { return s.kind == kKindForms && s.st->hgroup.on; }

}  // namespace

void hess_group_all(ExecState &s, int first) {
  if (!grouping(s)) return;
  HessGroup &g = s.st->hgroup;
  const TermPool &pool = s.st->pool;
  for (int t = first; t >= 0; t = pool.next[t]) {
    add_member(g, pool.var[t]);
    for (int u = t; u >= 0; u = pool.next[u]) g.pairs.insert(pair_key(pool.var[t], pool.var[u]));
  }
}

void hess_group_cross(ExecState &s, int left, int right) {
  if (!grouping(s)) return;
  HessGroup &g = s.st->hgroup;
  const TermPool &pool = s.st->pool;
  for (int t = left; t >= 0; t = pool.next[t]) {
    add_member(g, pool.var[t]);
    for (int u = right; u >= 0; u = pool.next[u]) {
      add_member(g, pool.var[u]);
      g.pairs.insert(pair_key(pool.var[t], pool.var[u]));
    }
  }
}

int hess_structure_start(ZQmodel *m, Instruction &st) {
  int autohess = 0;
  model_get_int_param(m, ZQ_IPARAM_NLP_AUTOHESS, &autohess);
  st.hstruct = HessStructure{};
  st.hgroup = HessGroup{};
  if (!(autohess & 2)) return 0;
  try {
    const size_t rows = static_cast<size_t>(st.con.nrows);
    st.hgroup.on = 1;
    st.hgroup.pos.assign(static_cast<size_t>(st.vars.count), 0);
    st.hstruct.kinds.assign(rows + 1, 0);
    st.hstruct.beg.assign(rows + 2, 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

void hess_group_clear(Instruction &st) {
  HessGroup &g = st.hgroup;
  for (int v : g.members) g.pos[static_cast<size_t>(v)] = 0;
  g.members.clear();
  g.pairs.clear();
}

void hess_append_row(Instruction &st, int row, int cls, size_t qfrom) {
  if (!st.hgroup.on) return;
  HessStructure &h = st.hstruct;
  const size_t slot = static_cast<size_t>(row) + 1;
  if (cls != 1) {
    // Linear or quadratic: the constant second derivatives.
    h.kinds[slot] = 1;
    for (size_t k = qfrom; k < st.qterms.size(); ++k) {
      const QuadTerm &t = st.qterms[k];
      if (t.first == st.const_col) continue;
      h.first.push_back(t.first), h.second.push_back(t.second), h.val.push_back(2 * t.value);
    }
  } else {
    const HessGroup &g = st.hgroup;
    const size_t n = g.members.size();
    for (size_t a = 0; a < n; ++a)
      for (size_t b = a; b < n; ++b) {
        const int i = g.members[a], j = g.members[b];
        if (!g.pairs.count(pair_key(i, j))) continue;
        h.first.push_back(std::max(i, j)), h.second.push_back(std::min(i, j)), h.val.push_back(0);
      }
  }
  h.beg[slot + 1] = static_cast<int>(h.val.size());
  hess_group_clear(st);
}

int hess_structure_install(ZQmodel *m, Instruction &st) {
  HessStructure &h = st.hstruct;
  if (!st.hgroup.on) return 0;
  st.hgroup = HessGroup{};
  ZQdeleteHessian(m);
  if (h.val.empty()) return h = HessStructure{}, 0;
  auto dup = [](const auto &v, auto *&out) {
    using T = typename std::decay_t<decltype(v)>::value_type;
    out = static_cast<T *>(std::malloc(std::max<size_t>(v.size(), 1) * sizeof(T)));
    if (out) std::copy(v.begin(), v.end(), out);
    return out != nullptr;
  };
  ZQhessian &mh = m->hess;
  const int count = static_cast<int>(h.val.size());
  const bool ok = dup(h.kinds, mh.beg1) && dup(h.beg, mh.beg2) && dup(h.first, mh.idx1) &&
                  dup(h.second, mh.idx2) && dup(h.val, mh.val);
  h = HessStructure{};
  if (!ok) {
    ZQdeleteHessian(m);
    return ZQERR_OUT_OF_MEMORY;
  }
  mh.nnz = count;
  return 0;
}
