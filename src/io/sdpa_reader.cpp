// ZQreadSDPAFile: reads a semidefinite program in the SDPA sparse format
// and loads its dual form: maximise F0 . Y subject to Fi . Y = ci, Y block
// diagonal and semidefinite block by block. Every lower-triangle element of
// every block is one free column (row by row inside a block), every
// constraint one equality row, and every block is registered as a
// semidefinite block over its columns. Diagonal blocks become blocks of
// order 1. Header counts below 1 and entries whose matrix, block, row or
// column lie outside what the header declared are refused with 2025.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/file_error.h"
#include "model/structured_data.h"
#include "tarvo.h"

namespace {

constexpr int kBad = ZQERR_ERROR_IN_INPUT;
// Columns the block structure may declare. Blocks are declared by their
// order alone, so a few bytes of header could otherwise ask for memory
// without bound; 4 million element columns (one dense block of order 2828)
// lie far beyond what the semidefinite solver handles.
constexpr long long kMaxColumns = 4000000;

struct Entry {
  int k, b, i, j;  // matrix (0 the objective), block, row, column (1-based)
  double v;        // value
};

// The numbers of the header's free-form lists, which may span lines and
// carry brackets and commas.
struct NumberStream {
  std::FILE *f;
  std::string rest;  // unread part of the current line
  bool fill() {
    char buf[256];
    if (!std::fgets(buf, sizeof buf, f)) return false;
    rest = buf;
    return true;
  }
  // Next number; `first` allows a leading '{' or '(', later ones a ','.
  bool next(double *v, bool first) {
    for (;;) {
      size_t p = 0;
      while (p < rest.size() && std::isspace(static_cast<unsigned char>(rest[p]))) ++p;
      if (p < rest.size() &&
          ((first && (rest[p] == '{' || rest[p] == '(')) || (!first && rest[p] == ',')))
        ++p;
      const char *s = rest.c_str() + p;
      char *end = nullptr;
      *v = std::strtod(s, &end);
      if (end != s) {
        rest.erase(0, static_cast<size_t>(end - rest.c_str()));
        return true;
      }
      // Nothing readable left on this line but blanks: the list goes on below.
      bool blank = true;
      for (size_t q = p; q < rest.size(); ++q)
        blank &= std::isspace(static_cast<unsigned char>(rest[q])) != 0;
      if (!blank || !fill()) return false;
    }
  }
};

struct Sdpa {
  int m = 0, nblocks = 0;
  std::vector<int> size;  // per block: > 0 dense order, < 0 diagonal order
  std::vector<double> c;  // [m]
  std::vector<Entry> entries;
};

int read_header(std::FILE *f, Sdpa &s) {
  char line[256];
  do {
    if (!std::fgets(line, sizeof line, f)) return kBad;
  } while (line[0] == '*' || line[0] == '"');
  if (std::sscanf(line, "%d", &s.m) != 1 || s.m < 1) return kBad;
  if (!std::fgets(line, sizeof line, f) || std::sscanf(line, "%d", &s.nblocks) != 1 ||
      s.nblocks < 1 || s.nblocks > 10000000)
    return kBad;
  NumberStream ns{f, ""};
  long long columns = 0;
  for (int b = 0; b < s.nblocks; ++b) {
    double v = 0;
    if (!ns.next(&v, b == 0) || !(v >= -1e6 && v <= 1e6) || v != std::trunc(v) || v == 0)
      return kBad;
    const long long d = static_cast<long long>(v);
    columns += d > 0 ? d * (d + 1) / 2 : -d;
    if (columns > kMaxColumns) return kBad;
    s.size.push_back(static_cast<int>(d));
  }
  ns.rest.clear();  // the rest of the line is skipped
  for (int k = 0; k < s.m; ++k) {
    double v = 0;
    if (!ns.next(&v, k == 0)) return kBad;
    s.c.push_back(v);
  }
  return 0;
}

int read_entries(std::FILE *f, Sdpa &s) {
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    Entry e{};
    if (std::sscanf(line, "%d %d %d %d %lf", &e.k, &e.b, &e.i, &e.j, &e.v) != 5) continue;
    if (e.k < 0 || e.k > s.m || e.b < 1 || e.b > s.nblocks) return kBad;
    const int d = std::abs(s.size[e.b - 1]);
    if (e.i < 1 || e.i > d || e.j < 1 || e.j > d) return kBad;
    s.entries.push_back(e);
  }
  return 0;
}

// Diagonal blocks become blocks of order 1: position 1 keeps the block's
// place, the others are appended; entries move with them.
int expand_diagonals(Sdpa &s, std::vector<int> &order) {
  const int nb = s.nblocks;
  std::vector<int> first_extra(static_cast<size_t>(nb), -1);
  order.assign(static_cast<size_t>(nb), 1);
  bool wide = false;
  for (int b = 0; b < nb; ++b) {
    if (s.size[b] > 0) {
      order[b] = s.size[b];
      continue;
    }
    const int d = -s.size[b];
    wide |= d > 1;
    first_extra[b] = static_cast<int>(order.size());
    order.insert(order.end(), static_cast<size_t>(d - 1), 1);
  }
  for (Entry &e : s.entries) {
    if (s.size[e.b - 1] > 0) continue;
    if (wide && e.i != e.j) return kBad;
    if (e.i > 1) e.b = first_extra[e.b - 1] + e.i - 1;  // 1-based
    e.i = e.j = 1;
  }
  return 0;
}

int load(ZQmodel *model, Sdpa &s) {
  std::vector<int> order;
  if (int rc = expand_diagonals(s, order)) return rc;
  const int nb = static_cast<int>(order.size());
  if (nb < 1) return kBad;
  std::vector<int> base(static_cast<size_t>(nb) + 1, 0);
  long long total = 0;
  for (int b = 0; b < nb; ++b) {
    total += static_cast<long long>(order[b]) * (order[b] + 1) / 2;
    if (total > kMaxColumns) return kBad;
    base[b + 1] = static_cast<int>(total);
  }
  const int ncols = base[nb];
  // Semidefinite blocks over their columns.
  auto *blocks =
      static_cast<ZQposd_block *>(std::calloc(static_cast<size_t>(nb), sizeof(ZQposd_block)));
  if (!blocks) return ZQERR_OUT_OF_MEMORY;
  for (int b = 0; b < nb; ++b) {
    const int n = base[b + 1] - base[b];
    blocks[b].dim = order[b], blocks[b].ntri = n;
    blocks[b].var = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
    for (int q = 0; blocks[b].var && q < n; ++q) blocks[b].var[q] = base[b] + q;
  }
  struct_free_posd(model);
  model->posd_blocks = blocks, model->nPOSD = nb;
  for (int b = 0; b < nb; ++b)
    if (!blocks[b].var) return ZQERR_OUT_OF_MEMORY;
  std::vector<double> cost(static_cast<size_t>(ncols), 0.0);
  std::vector<int> cnt(static_cast<size_t>(ncols), 0);
  auto column = [&](const Entry &e) {
    const int r = std::max(e.i, e.j), c = std::min(e.i, e.j);
    return base[e.b - 1] + r * (r - 1) / 2 + (c - 1);
  };
  for (const Entry &e : s.entries) {
    const double v = e.i != e.j ? 2 * e.v : e.v;
    if (e.k == 0)
      cost[column(e)] = v;
    else
      ++cnt[column(e)];
  }
  std::vector<int> beg(static_cast<size_t>(ncols) + 1, 0);
  for (int j = 0; j < ncols; ++j) beg[j + 1] = beg[j] + cnt[j];
  std::vector<int> at(beg.begin(), beg.end() - 1), rows(static_cast<size_t>(beg[ncols]));
  std::vector<double> vals(rows.size());
  for (const Entry &e : s.entries)
    if (e.k > 0) {
      const int p = at[column(e)]++;
      rows[p] = e.k - 1, vals[p] = e.i != e.j ? 2 * e.v : e.v;
    }
  std::vector<double> lb(static_cast<size_t>(ncols), -1e30), ub(static_cast<size_t>(ncols), 1e30);
  const std::string types(static_cast<size_t>(s.m), 'E');
  if (int rc = ZQloadLPData(model, s.m, ncols, -1, 0.0, cost.data(), s.c.data(), types.c_str(),
                            static_cast<int>(rows.size()), beg.data(), cnt.data(), vals.data(),
                            rows.data(), lb.data(), ub.data()))
    return rc;
  return ZQloadVarType(model, std::string(static_cast<size_t>(ncols), 'C').c_str());
}

}  // namespace

extern "C" ZQ_API int ZQreadSDPAFile(ZQmodel *model, const char *path) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!path) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  ZQlogmod(model, 1, "\nReading %s in SDPA format", path);
  if (model->nvars > 0 || model->ncons > 0) return ZQERR_MODEL_ALREADY_LOADED;
  std::FILE *f = std::fopen(path, "r");
  if (!f) return model_fail(model, ZQERR_CANNOT_OPEN_FILE);
  io_clear_file_error(model);
  int rc = 0;
  try {
    Sdpa s;
    rc = read_header(f, s);
    if (!rc) rc = read_entries(f, s);
    std::fclose(f);
    f = nullptr;
    if (!rc) rc = load(model, s);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (f) std::fclose(f);
  return rc ? model_fail(model, rc) : 0;
}
