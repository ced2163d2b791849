// Column choice of one sifting pass. The file's columns are read in
// consecutive sets; each is priced with the last sub-LP's row duals, and
// from each set at most a fixed number of columns with the most negative
// reduced costs survive, kept in a bounded max-heap whose root is the worst
// survivor. Columns with a non-zero lower bound must be in the sub-LP (a
// column outside it has the value 0), so they are always taken and widen
// their set's limit. Columns already in the model list are skipped.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "decomp/sift.h"
#include "tarvo.h"

namespace {

constexpr double kPromising = -1e-15;   // reduced costs below this are candidates
constexpr double kMandatoryKey = -1e15; // key of a column that must enter
constexpr int kProgressEvery = 100;     // progress line every this many sets

double key(const ColInfo &l, int slot) { return l.cols[l.heapOrder[slot]].red_cost; }

void sift_up(ColInfo *l, int i) {
  while (i > 0) {
    const int parent = (i + 1) / 2 - 1;
    if (!(key(*l, i) > key(*l, parent))) return;
    std::swap(l->heapOrder[i], l->heapOrder[parent]);
    i = parent;
  }
}

void sift_down(ColInfo *l, int i) {
  const int n = static_cast<int>(l->heapOrder.size());
  for (;;) {
    const int a = 2 * i + 1, b = 2 * i + 2;
    int c = -1;
    if (b < n) {
      if (key(*l, i) >= key(*l, a) && key(*l, i) >= key(*l, b)) return;
      c = key(*l, a) > key(*l, b) ? a : b;
    } else if (b == n) {
      if (key(*l, a) > key(*l, i)) std::swap(l->heapOrder[i], l->heapOrder[a]);
      return;
    } else {
      return;
    }
    std::swap(l->heapOrder[i], l->heapOrder[c]);
    i = c;
  }
}

// Forward membership test over the ascending model list.
bool in_model_list(const std::vector<int64_t> &ids, size_t *cursor, int64_t value) {
  while (*cursor < ids.size() && ids[*cursor] < value) ++*cursor;
  return *cursor < ids.size() && ids[*cursor] == value;
}

// Running state of a pass between its sets.
struct pass_cursor {
  DataBlock reader;
  int64_t next_index = 0;  // file index of the next column
  size_t model_pos = 0;    // cursor into the model list
  bool at_end = false;     // COLUMNS has been read to its end
};

int read_set(const sift_pass_input &in, pass_cursor *pc, ColInfo *set) {
  int limit = in.kept;
  for (int k = 0; k < in.set_size && !pc->at_end; ++k) {
    sift_col col;
    sift_column raw;
    int end = 0;
    if (int rc = ZQIgetNextColumnFromMpsFile(&pc->reader, *in.rows, &raw, &end)) return rc;
    pc->at_end = end != 0;
    if (raw.name.empty()) break;  // no column before the RHS line
    col.index = pc->next_index++;
    col.name = std::move(raw.name);
    col.cost = raw.cost;
    col.rows = std::move(raw.rows);
    col.values = std::move(raw.values);
    bool mandatory = false;
    if (in.bounds) {
      auto it = in.bounds->find(col.name);
      if (it != in.bounds->end()) {
        col.lower = it->second.lower;
        col.upper = it->second.upper;
        mandatory = it->second.nonzero_lower;
      }
    }
    col.red_cost = ZQIgetCostOfAddingNewColumn(col, *in.duals, in.weight);
    if (in_model_list(*in.model_ids, &pc->model_pos, col.index)) continue;
    if (!(col.red_cost < kPromising) && !mandatory) continue;
    if (mandatory) col.red_cost = kMandatoryKey, ++limit;
    ZQIaddColInfo(set, std::move(col), limit);
  }
  if (!set->cols.empty()) ZQIsortCols(set);
  return 0;
}

}  // namespace

double ZQIgetCostOfAddingNewColumn(const sift_col &col, const std::vector<double> &duals,
                                   double weight) {
  double d = weight * col.cost;
  for (size_t k = 0; k < col.rows.size(); ++k) d += -duals[col.rows[k]] * col.values[k];
  return d;
}

int ZQIaddColInfo(ColInfo *set, sift_col &&col, int limit) {
  const int n = static_cast<int>(set->cols.size());
  if (n < limit) {
    set->cols.push_back(std::move(col));
    set->heapOrder.push_back(n);
    sift_up(set, n);
    return 1;
  }
  if (set->heapOrder.empty()) return 0;
  const int root = set->heapOrder[0];
  if (!(col.red_cost < set->cols[root].red_cost)) return 0;
  set->cols[root] = std::move(col);
  sift_down(set, 0);
  return 2;
}

void ZQIsortCols(ColInfo *list) {
  std::vector<int> order(list->cols.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return list->cols[a].index < list->cols[b].index; });
  std::vector<sift_col> sorted;
  sorted.reserve(order.size());
  for (int p : order) sorted.push_back(std::move(list->cols[p]));
  list->cols = std::move(sorted);
  list->heapOrder.clear();
}

void ZQImergeCols(ColInfo *first, const ColInfo &second) {
  std::vector<sift_col> merged;
  merged.reserve(first->cols.size() + second.cols.size());
  size_t a = 0, b = 0;
  while (a < first->cols.size() && b < second.cols.size()) {
    if (first->cols[a].index < second.cols[b].index) merged.push_back(std::move(first->cols[a++]));
    else merged.push_back(second.cols[b++]);
  }
  while (a < first->cols.size()) merged.push_back(std::move(first->cols[a++]));
  while (b < second.cols.size()) merged.push_back(second.cols[b++]);
  first->cols = std::move(merged);
}

int ZQIgetListOfGoodColumns(const sift_pass_input &in, ColInfo *pass_list) {
  const int64_t nsets = (in.n_cols + in.set_size - 1) / in.set_size;
  pass_cursor pc;
  pc.reader.file = std::fopen(in.mps_file, "r");
  if (!pc.reader.file) return ZQERR_CANNOT_OPEN_FILE;
  int rc = sift_skip_to(&pc.reader, "COLUMNS");
  for (int64_t i = 0; !rc && !pc.at_end; ++i) {
    ColInfo set;
    rc = read_set(in, &pc, &set);
    if (rc) break;
    if (!set.cols.empty()) ZQImergeCols(pass_list, set);
    if (i % kProgressEvery == 0 || i == nsets - 1)
      std::printf("\nReviewed %lld out of %lld baskets", static_cast<long long>(i + 1),
                  static_cast<long long>(nsets));
  }
  std::fclose(pc.reader.file);
  return rc;
}
