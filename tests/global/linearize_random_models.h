// Random instruction-list models of a few integer variables that use every
// operator family the linearization rewrites, and their optimum found by
// enumerating every integer point. Shared by the randomized test and the
// benchmark: a linearized model solved as a MIP must reach the same value.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "instruct/lists_fixture.h"

namespace tarvo_test {

class RandomLnzModel {
 public:
  explicit RandomLnzModel(unsigned seed) : rng_(seed) {
    nvars_ = 2 + static_cast<int>(rng_() % 3);
    lo_.resize(static_cast<size_t>(nvars_)), hi_.resize(lo_.size());
    for (int j = 0; j < nvars_; ++j) {
      lo_[static_cast<size_t>(j)] = -static_cast<double>(rng_() % 3);
      hi_[static_cast<size_t>(j)] = static_cast<double>(rng_() % 3);
    }
    obj_ = tree(3);
    con_ = tree(2);
    sense_ = rng_() % 2 ? ZQ_MAX : ZQ_MIN;
  }

  // The model with the constraint row "con - bound <= 0".
  void build(Lists &l, double bound) const {
    l = Lists{};
    l.nvars = nvars_, l.vartypes.assign(static_cast<size_t>(nvars_), 'I');
    l.lb = lo_, l.ub = hi_;
    l.objective(sense_);
    emit(l, obj_);
    l.constraint('L');
    emit(l, con_);
    l.c(bound).op(EP_MINUS);
  }

  int nvars() const { return nvars_; }
  int sense() const { return sense_; }
  const std::vector<double> &lo() const { return lo_; }
  const std::vector<double> &hi() const { return hi_; }

  // Every integer point of the box, in odometer order.
  std::vector<std::vector<double>> points() const {
    std::vector<std::vector<double>> out;
    std::vector<double> x(lo_);
    for (;;) {
      out.push_back(x);
      int j = nvars_ - 1;
      for (; j >= 0; --j) {
        if (++x[static_cast<size_t>(j)] <= hi_[static_cast<size_t>(j)]) break;
        x[static_cast<size_t>(j)] = lo_[static_cast<size_t>(j)];
      }
      if (j < 0) return out;
    }
  }

 private:
  // A node: an opcode with children, or a leaf (a variable or a number).
  struct Node {
    int op = 0;           // 0 variable or number
    int var = -1;         // variable of a leaf, -1 a number
    double num = 0;       // number of a leaf
    std::vector<Node> kids;
  };

  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  Node var() { return Node{0, pick(nvars_), 0, {}}; }
  Node num(double v) { return Node{0, -1, v, {}}; }
  Node op(int o, std::vector<Node> k) { return Node{o, -1, 0, std::move(k)}; }
  // A sum of one or two variables: an integer expression that can be enumerated.
  Node small_sum() {
    if (pick(2)) return var();
    return op(EP_PLUS, {var(), var()});
  }

  Node tree(int depth) {
    if (depth == 0) return pick(4) ? var() : num(pick(5) - 2 + (pick(3) == 0 ? 0.5 : 0));
    const int d = depth - 1;
    switch (pick(14)) {
      case 0: return op(EP_ABS, {tree(d)});
      case 1: return op(EP_MIN, {tree(d), tree(d)});
      case 2: return op(EP_MAX, {tree(d), tree(d)});
      case 3: return op(EP_IF, {cmp(d), tree(d), tree(d)});
      case 4: return op(pick(2) ? EP_AND : EP_OR, {cmp(d), cmp(d)});
      case 5: return op(EP_NOT, {tree(d)});
      case 6: return op(EP_MULTIPLY, {small_sum(), small_sum()});
      case 7: return op(EP_MOD, {op(EP_ABS, {tree(d)}), num(3)});
      case 8: return op(EP_SIN, {small_sum()});
      case 9: return op(EP_FLOOR, {op(EP_MULTIPLY, {tree(d), num(0.5)})});
      case 10: return op(EP_INT, {op(EP_MULTIPLY, {tree(d), num(0.5)})});
      case 11: return op(EP_SIGN, {tree(d)});
      case 12: return cmp(d);
      default: return op(pick(2) ? EP_PLUS : EP_MINUS, {tree(d), tree(d)});
    }
  }
  Node cmp(int d) {
    static const int ops[] = {EP_LTOREQ, EP_GTOREQ, EP_LTHAN, EP_GTHAN, EP_EQUAL, EP_NOT_EQUAL};
    return op(ops[pick(6)], {tree(std::max(d - 1, 0)), tree(std::max(d - 1, 0))});
  }

  void emit(Lists &l, const Node &n) const {
    if (n.op == 0) {
      if (n.var >= 0) l.x(n.var);
      else l.c(n.num);
      return;
    }
    // MIN and MAX carry their count word.
    if (n.op == EP_MIN || n.op == EP_MAX) {
      emit(l, n.kids[0]), emit(l, n.kids[1]);
      l.words({n.op, 2});
      return;
    }
    for (const Node &k : n.kids) emit(l, k);
    l.op(n.op);
  }

  std::mt19937 rng_;
  int nvars_ = 2;
  int sense_ = ZQ_MIN;
  std::vector<double> lo_, hi_;
  Node obj_, con_;
};

// Value of row `row` of list `list` (0 objectives, 1 constraints) at x.
inline double lnz_row_value(ZQmodel *m, int list, const std::vector<double> &x, int *rc) {
  double v = 0;
  *rc = ZQexecuteInstruct(m, 1, list, 0, 0, 0, 0, x.data(), nullptr, nullptr, &v, nullptr,
                          nullptr, nullptr);
  return v;
}

}  // namespace tarvo_test
