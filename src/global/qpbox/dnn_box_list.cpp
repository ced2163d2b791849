// Boxes of the doubly-nonnegative box search and their list: a head node
// followed by the open boxes in ascending order of their bounds. Splitting
// a box puts both halves in together, the half with the raised lower bound
// first, ahead of every box with an equal bound.
#include <algorithm>
#include <new>

#include "global/qpbox/dnn.h"

namespace {

bool copy_box(const dnn_box &from, dnn_box *to) {
  const size_t n = static_cast<size_t>(from.nvars), dd = static_cast<size_t>(from.dual_dim) * from.dual_dim;
  to->nvars = from.nvars, to->nineq = from.nineq, to->dual_dim = from.dual_dim;
  to->lb = from.lb, to->sigma = from.sigma;
  to->lower = new (std::nothrow) double[std::max<size_t>(n, 1)];
  to->upper = new (std::nothrow) double[std::max<size_t>(n, 1)];
  to->dual = dd && from.dual ? new (std::nothrow) double[dd] : nullptr;
  if (!to->lower || !to->upper || (dd && from.dual && !to->dual)) return false;
  std::copy(from.lower, from.lower + n, to->lower);
  std::copy(from.upper, from.upper + n, to->upper);
  if (to->dual) std::copy(from.dual, from.dual + dd, to->dual);
  if (!to->dual) to->dual_dim = 0;
  return true;
}

}  // namespace

int dnn_box_init(dnn_box *box, int nvars, int nineq, const double *width) {
  dnn_box_destroy(box);
  box->nvars = nvars, box->nineq = nineq, box->sigma = 1.0, box->lb = -1e30;
  box->lower = new (std::nothrow) double[std::max(nvars, 1)]();
  box->upper = new (std::nothrow) double[std::max(nvars, 1)]();
  if (!box->lower || !box->upper) return dnn_box_destroy(box), 2001;
  std::copy(width, width + nvars, box->upper);
  return 0;
}

void dnn_box_destroy(dnn_box *box) {
  delete[] box->lower;
  delete[] box->upper;
  delete[] box->dual;
  box->lower = box->upper = box->dual = nullptr;
  box->nvars = box->nineq = box->dual_dim = 0;
  box->sigma = 0, box->lb = -1e30;
}

int dnn_box_insert(dnn_box_node *list, dnn_box *box, int column, double value) {
  dnn_box_node *hi = new (std::nothrow) dnn_box_node, *lo = new (std::nothrow) dnn_box_node;
  if (!hi || !lo) {
    delete hi;
    delete lo;
    return 2001;
  }
  if (!copy_box(*box, &lo->box)) {
    dnn_box_destroy(&lo->box);
    delete hi;
    delete lo;
    return 2001;
  }
  hi->box = *box;  // the given box moves into the list
  *box = dnn_box{};
  hi->box.lower[column] = value;
  lo->box.upper[column] = value;
  dnn_box_node *at = list;
  while (at->next && at->next->box.lb < hi->box.lb) at = at->next;
  lo->next = at->next, hi->next = lo, at->next = hi;
  return 0;
}

bool dnn_box_pop(dnn_box_node *list, dnn_box *out) {
  dnn_box_node *first = list->next;
  if (!first) return false;
  list->next = first->next;
  *out = first->box;
  delete first;
  return true;
}

int dnn_box_list_depth(const dnn_box_node *list) {
  int n = 0;
  for (const dnn_box_node *p = list->next; p; p = p->next) ++n;
  return n;
}

void dnn_box_list_destroy(dnn_box_node *list) {
  dnn_box_node *p = list->next;
  while (p) {
    dnn_box_node *next = p->next;
    dnn_box_destroy(&p->box);
    delete p;
    p = next;
  }
  list->next = nullptr;
}
