// The bilinear and trilinear term lists of a lifted relaxation model. The
// bilinear list takes the products the atomization recorded whose factors
// differ and are nonnegative, and ties each to a pivot factor: the most
// frequent remaining factor first (lowest index on ties), so few pivots
// cover every term and the discretization expands only those. The
// trilinear list pairs products whose factor is another product's variable.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "global/atomize/quad_term_list.h"
#include "global/multilinear/multilinear.h"
#include "model/model.h"
#include "model/side_records.h"

namespace {

struct Product {
  int w, x, y;
};

// malloc'ed copy of v; null (and false) when memory runs out.
bool c_array(const std::vector<int> &v, int **out) {
  *out = static_cast<int *>(std::malloc(std::max<size_t>(1, v.size()) * sizeof(int)));
  if (!*out) return false;
  std::copy(v.begin(), v.end(), *out);
  return true;
}

bool eligible(const ZQmodel *model) {
  return model && model->relax_depth > 0 && model->instr && model->instr->vars.count > 0;
}

const QuadTermList *terms_of(const ZQmodel *model) {
  const QuadTermList *q = model->instr->quad_terms.list;
  return q && q->nterms > 0 ? q : nullptr;
}

// Pivots by remaining degree; fills partner and the pivot position.
void choose_pivots(const std::vector<Product> &kept, std::vector<int> &degree,
                   std::vector<int> &partner, std::vector<int> &position, std::vector<int> &pivots) {
  for (;;) {
    const auto top = std::max_element(degree.begin(), degree.end());
    if (top == degree.end() || *top <= 0) return;
    const int v = static_cast<int>(top - degree.begin());
    const int at = static_cast<int>(pivots.size());
    pivots.push_back(v), degree[static_cast<size_t>(v)] = 0;
    for (size_t k = 0; k < kept.size(); ++k) {
      if (position[k] != -1) continue;
      if (kept[k].x == v) {
        partner[k] = kept[k].y, --degree[static_cast<size_t>(kept[k].y)], position[k] = at;
      } else if (kept[k].y == v) {
        partner[k] = kept[k].x, --degree[static_cast<size_t>(kept[k].x)], position[k] = at;
      }
    }
  }
}

// Products (w, x, y) with distinct factors from the term list, else the
// store's defining rows "x y * w -".
std::vector<Product> products_of(const ZQmodel *model) {
  std::vector<Product> out;
  if (const QuadTermList *q = terms_of(model)) {
    for (int k = 0; k < q->nterms; ++k)
      if (q->first[static_cast<size_t>(k)] != q->second[static_cast<size_t>(k)])
        out.push_back({q->product[static_cast<size_t>(k)], q->first[static_cast<size_t>(k)],
                       q->second[static_cast<size_t>(k)]});
    return out;
  }
  const Equation &con = model->instr->con;
  for (int r = 0; r < con.nrows; ++r) {
    const int s = con.start[static_cast<size_t>(r)];
    if (con.end[static_cast<size_t>(r)] - s != 8) continue;
    const int *c = con.code.data() + s;
    if (c[0] == EP_PUSH_VAR && c[2] == EP_PUSH_VAR && c[4] == EP_MULTIPLY && c[5] == EP_PUSH_VAR &&
        c[7] == EP_MINUS)
      out.push_back({c[6], c[1], c[3]});
  }
  return out;
}

}  // namespace

int BLT_initialization(ZQmodel *model) {
  if (!eligible(model) || model->blt_data) return 0;
  const QuadTermList *q = terms_of(model);
  if (!q) return 0;
  const VariableTable &vars = model->instr->vars;
  std::vector<Product> kept;
  std::vector<int> degree(static_cast<size_t>(vars.count), 0);
  for (int k = 0; k < q->nterms; ++k) {
    const int x = q->first[static_cast<size_t>(k)], y = q->second[static_cast<size_t>(k)];
    if (x == y || vars.lb[static_cast<size_t>(x)] < 0 || vars.lb[static_cast<size_t>(y)] < 0) continue;
    kept.push_back({q->product[static_cast<size_t>(k)], x, y});
    ++degree[static_cast<size_t>(x)], ++degree[static_cast<size_t>(y)];
  }
  auto *d = static_cast<BLTData *>(std::calloc(1, sizeof(BLTData)));
  if (!d) return ZQERR_OUT_OF_MEMORY;
  model->blt_data = d;
  std::vector<int> w(kept.size()), partner(kept.size(), -1), position(kept.size(), -1), pivots;
  for (size_t k = 0; k < kept.size(); ++k) w[k] = kept[k].w;
  choose_pivots(kept, degree, partner, position, pivots);
  if (!c_array(w, &d->termVar) || !c_array(partner, &d->termPartner) ||
      !c_array(position, &d->termDisc))
    return ZQERR_OUT_OF_MEMORY;
  d->nTerm = static_cast<int>(kept.size());
  if (!c_array(pivots, &d->discVar)) return ZQERR_OUT_OF_MEMORY;
  d->nDisc = static_cast<int>(pivots.size());
  return 0;
}

int TLT_initialization(ZQmodel *model) {
  if (!model || model->relax_depth <= 0 || !model->instr || model->tlt_data) return 0;
  const std::vector<Product> prod = products_of(model);
  if (prod.size() < 2) return 0;
  std::vector<int> w, a, b, c;
  for (const Product &i : prod)
    for (const Product &k : prod) {
      if (i.w == k.x) w.push_back(k.w), a.push_back(i.x), b.push_back(i.y), c.push_back(k.y);
      else if (i.w == k.y) w.push_back(k.w), a.push_back(i.x), b.push_back(i.y), c.push_back(k.x);
    }
  if (w.empty()) return 0;
  auto *d = static_cast<TLTData *>(std::calloc(1, sizeof(TLTData)));
  if (!d) return ZQERR_OUT_OF_MEMORY;
  model->tlt_data = d;
  if (!c_array(w, &d->termVar) || !c_array(a, &d->fac1Var) || !c_array(b, &d->fac2Var) ||
      !c_array(c, &d->fac3Var))
    return ZQERR_OUT_OF_MEMORY;
  d->nTerm = static_cast<int>(w.size());
  return 0;
}

unsigned getGray(unsigned x) { return x ^ (x >> 1); }
