// ZQreadCBFFile: reads a conic model in the CBF text format (versions 1 to
// 3, whose files use the same keywords for what this reader takes):
// linear rows and columns, integer columns, and quadratic and rotated
// quadratic cones on variables and on rows. The whole file is parsed into
// a record first, every count and index checked against what was read
// before it; a file that declares semidefinite variables or rows is
// refused. The record is then loaded: each row of a cone block of rows
// gets an auxiliary column (row - column = -constant), and those columns
// form the block's cone. Integers are decimal; a failed parse answers 2003
// with the failing line on standard output. Keywords and cone types of the
// later versions that the reader does not take (power and exponential
// cones, CHANGE) are refused by name.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/file_error.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

enum Cone : int { kFree = 0, kPos = 1, kNeg = 2, kZero = 3, kQuad = 4, kRQuad = 5 };

struct CbfRecord {
  int version = 0;                      // 0 until VER was read
  int sense = 2;                        // 0 MIN, 1 MAX, 2 not given
  int m = 0, n = 0;                     // rows, scalar variables
  std::vector<int> con_size, con_cone;  // row blocks
  std::vector<int> var_size, var_cone;  // variable blocks
  std::vector<int> ints;                // integer variables
  std::vector<int> psdcon, psdvar;      // semidefinite dimensions
  std::vector<int> obj_j;               // objective terms: variable
  std::vector<double> obj_v;            //   and value
  double obj_const = 0;                 // OBJBCOORD
  std::vector<int> a_i, a_j;            // ACOORD: row, column
  std::vector<double> a_v;              //   value
  std::vector<int> b_i;                 // BCOORD: row
  std::vector<double> b_v;              //   value
};

// Lines of the file in a 512-byte buffer: a longer line continues as the
// next one; lines with '#' in the first column are skipped.
struct CbfLines {
  std::FILE *f = nullptr;
  char line[512] = {0};
  int count = 0;  // lines read, comments and pieces included
  std::string reason;  // why the read failed, when it names something
  bool next() {
    while (std::fgets(line, sizeof line, f)) {
      ++count;
      if (line[0] != '#') return true;
    }
    return false;
  }
};

int cone_code(const char *name) {
  static const char *const names[] = {"F", "L+", "L-", "L=", "Q", "QR"};
  for (int k = 0; k < 6; ++k)
    if (std::strcmp(name, names[k]) == 0) return k;
  return -1;
}

constexpr int kFail = 1;
// Versions of the format whose files this reader takes.
constexpr int kFirstVersion = 1;
constexpr int kLastVersion = 3;

int refuse(CbfLines &L, const std::string &why) {
  if (L.reason.empty()) L.reason = why;
  return kFail;
}
// Rows or variables one VAR or CON line may declare. A cone block is one
// line whatever its size, so a few bytes could otherwise ask for memory
// without bound.
constexpr int kMaxDimension = 4000000;

bool in(int v, int bound) { return v >= 0 && v < bound; }

// Cone blocks of VAR or CON: "total blocks" then "cone size" per block.
int read_blocks(CbfLines &L, int *total, std::vector<int> &size, std::vector<int> &cone) {
  int nb = 0;
  if (!L.next() || std::sscanf(L.line, "%d %d", total, &nb) != 2 || *total < 0 || nb < 0 ||
      *total > kMaxDimension)
    return kFail;
  size.clear(), cone.clear();
  long long sum = 0;
  char name[512];
  for (int k = 0; k < nb; ++k) {
    int s = 0;
    if (!L.next() || std::sscanf(L.line, "%511s %d", name, &s) != 2) return kFail;
    const int c = cone_code(name);
    if (c < 0) return refuse(L, std::string("cone type '") + name + "' is not supported");
    if (s < 0) return kFail;
    size.push_back(s), cone.push_back(c);
    sum += s;
  }
  return sum == *total ? 0 : kFail;
}

int read_count(CbfLines &L, int *count) {
  return L.next() && std::sscanf(L.line, "%d", count) == 1 && *count >= 0 ? 0 : kFail;
}

int read_ints(CbfLines &L, std::vector<int> &out, int bound) {
  int k = 0;
  if (read_count(L, &k)) return kFail;
  out.clear();
  for (int q = 0; q < k; ++q) {
    int v = 0;
    if (!L.next() || std::sscanf(L.line, "%d", &v) != 1 || !in(v, bound)) return kFail;
    out.push_back(v);
  }
  return 0;
}

// Semidefinite coordinates: checked, then dropped (such files are refused).
int read_psd_coords(CbfLines &L, const char *kw, const CbfRecord &r) {
  int k = 0;
  if (read_count(L, &k)) return kFail;
  for (int q = 0; q < k; ++q) {
    int a = 0, b = 0, c = 0, d = 0;
    double v = 0;
    if (!L.next()) return kFail;
    if (!std::strcmp(kw, "OBJFCOORD")) {
      if (std::sscanf(L.line, "%d %d %d %lg", &a, &b, &c, &v) != 4 ||
          !in(a, int(r.psdvar.size())) || !in(b, r.psdvar[a]) || !in(c, r.psdvar[a]))
        return kFail;
    } else if (!std::strcmp(kw, "FCOORD")) {
      if (std::sscanf(L.line, "%d %d %d %d %lg", &a, &b, &c, &d, &v) != 5 || !in(a, r.m) ||
          !in(b, int(r.psdvar.size())) || !in(c, r.psdvar[b]) || !in(d, r.psdvar[b]))
        return kFail;
    } else if (!std::strcmp(kw, "HCOORD")) {
      if (std::sscanf(L.line, "%d %d %d %d %lg", &a, &b, &c, &d, &v) != 5 ||
          !in(a, int(r.psdcon.size())) || !in(b, r.n) || !in(c, r.psdcon[a]) || !in(d, r.psdcon[a]))
        return kFail;
    } else {
      if (std::sscanf(L.line, "%d %d %d %lg", &a, &b, &c, &v) != 4 ||
          !in(a, int(r.psdcon.size())) || !in(b, r.psdcon[a]) || !in(c, r.psdcon[a]))
        return kFail;
    }
  }
  return 0;
}

int read_pairs(CbfLines &L, std::vector<int> &idx, std::vector<double> &val, int bound) {
  int k = 0;
  if (read_count(L, &k)) return kFail;
  idx.clear(), val.clear();
  for (int q = 0; q < k; ++q) {
    int i = 0;
    double v = 0;
    if (!L.next() || std::sscanf(L.line, "%d %lg", &i, &v) != 2 || !in(i, bound)) return kFail;
    idx.push_back(i), val.push_back(v);
  }
  return 0;
}

int read_acoord(CbfLines &L, CbfRecord &r) {
  int k = 0;
  if (read_count(L, &k)) return kFail;
  r.a_i.clear(), r.a_j.clear(), r.a_v.clear();
  for (int q = 0; q < k; ++q) {
    int i = 0, j = 0;
    double v = 0;
    if (!L.next() || std::sscanf(L.line, "%d %d %lg", &i, &j, &v) != 3 || !in(i, r.m) ||
        !in(j, r.n))
      return kFail;
    r.a_i.push_back(i), r.a_j.push_back(j), r.a_v.push_back(v);
  }
  return 0;
}

int read_section(CbfLines &L, const char *kw, CbfRecord &r) {
  if (!std::strcmp(kw, "OBJSENSE")) {
    char w[512];
    if (!L.next() || std::sscanf(L.line, "%511s", w) != 1) return kFail;
    if (!std::strcmp(w, "MIN"))
      r.sense = 0;
    else if (!std::strcmp(w, "MAX"))
      r.sense = 1;
    else
      return kFail;
    return 0;
  }
  if (!std::strcmp(kw, "CON")) return read_blocks(L, &r.m, r.con_size, r.con_cone);
  if (!std::strcmp(kw, "VAR")) return read_blocks(L, &r.n, r.var_size, r.var_cone);
  if (!std::strcmp(kw, "INT")) return read_ints(L, r.ints, r.n);
  if (!std::strcmp(kw, "PSDCON")) return read_ints(L, r.psdcon, 1 << 30);
  if (!std::strcmp(kw, "PSDVAR")) return read_ints(L, r.psdvar, 1 << 30);
  if (!std::strcmp(kw, "OBJACOORD")) return read_pairs(L, r.obj_j, r.obj_v, r.n);
  if (!std::strcmp(kw, "OBJBCOORD"))
    return L.next() && std::sscanf(L.line, "%lg", &r.obj_const) == 1 ? 0 : kFail;
  if (!std::strcmp(kw, "ACOORD")) return read_acoord(L, r);
  if (!std::strcmp(kw, "BCOORD")) return read_pairs(L, r.b_i, r.b_v, r.m);
  if (!std::strcmp(kw, "OBJFCOORD") || !std::strcmp(kw, "FCOORD") || !std::strcmp(kw, "HCOORD") ||
      !std::strcmp(kw, "DCOORD"))
    return read_psd_coords(L, kw, r);
  std::printf("Keyword %s not recognized!\n", kw);
  return refuse(L, std::string("keyword '") + kw + "' is not supported");
}

int parse(CbfLines &L, CbfRecord &r) {
  char kw[512];
  while (L.next()) {
    if (std::sscanf(L.line, "%511s", kw) != 1) continue;  // no word: skipped
    if (r.version == 0) {
      if (std::strcmp(kw, "VER") != 0) {
        std::printf("First keyword should be VER.\n");
        return kFail;
      }
      if (!L.next() || std::sscanf(L.line, "%d", &r.version) != 1) return kFail;
      if (r.version < kFirstVersion || r.version > kLastVersion) {
        std::printf("The version of the file format is not support.\n");
        return refuse(L, "format version " + std::to_string(r.version) + " is not supported");
      }
      continue;
    }
    if (int rc = read_section(L, kw, r)) return rc;
  }
  if (r.sense == 2) {
    std::printf("Keyword OBJSENSE is missing.\n");
    return kFail;
  }
  return 0;
}

char row_type(int cone) {
  return cone == kFree ? 'N' : cone == kPos ? 'G' : cone == kNeg ? 'L' : 'E';
}

// Bounds of a cone block's members from `first` on.
void block_bounds(int cone, int first, int size, std::vector<double> &lb, std::vector<double> &ub) {
  for (int k = 0; k < size; ++k) {
    double &lo = lb[first + k], &up = ub[first + k];
    if (cone == kPos) lo = 0;
    if (cone == kNeg) up = 0;
    if (cone == kZero) lo = up = 0;
    if ((cone == kQuad && k == 0) || (cone == kRQuad && k < 2)) lo = 0;
  }
}

int load_record(ZQmodel *model, const CbfRecord &r) {
  const int m = r.m, n = r.n;
  std::string types;
  std::vector<double> rhs(static_cast<size_t>(m), 0.0), cost(static_cast<size_t>(n), 0.0);
  int naux = 0;
  for (size_t b = 0; b < r.con_size.size(); ++b) {
    types.append(static_cast<size_t>(r.con_size[b]), row_type(r.con_cone[b]));
    if (r.con_cone[b] >= kQuad) naux += r.con_size[b];
  }
  for (size_t k = 0; k < r.b_i.size(); ++k) rhs[r.b_i[k]] = -r.b_v[k];
  for (size_t k = 0; k < r.obj_j.size(); ++k) cost[r.obj_j[k]] += r.obj_v[k];
  // Column-wise matrix: columns ascending, rows ascending, equal pairs in file order.
  std::vector<int> order(r.a_i.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return r.a_j[a] != r.a_j[b] ? r.a_j[a] < r.a_j[b] : r.a_i[a] < r.a_i[b];
  });
  std::vector<int> beg(static_cast<size_t>(n) + 1, 0), rows;
  std::vector<double> vals;
  for (int k : order) rows.push_back(r.a_i[k]), vals.push_back(r.a_v[k]), ++beg[r.a_j[k] + 1];
  for (int j = 0; j < n; ++j) beg[j + 1] += beg[j];
  std::vector<double> lb(static_cast<size_t>(n + naux), -1e30), ub(lb.size(), 1e30);
  int at = 0;
  for (size_t b = 0; b < r.var_size.size(); at += r.var_size[b], ++b)
    block_bounds(r.var_cone[b], at, r.var_size[b], lb, ub);
  at = n;
  for (size_t b = 0; b < r.con_size.size(); ++b)
    if (r.con_cone[b] >= kQuad)
      block_bounds(r.con_cone[b], at, r.con_size[b], lb, ub), at += r.con_size[b];
  if (m == 0 && n == 0) return 0;  // nothing to load
  if (int rc = ZQloadLPData(model, m, n, r.sense == 1 ? -1 : 1, r.obj_const, cost.data(),
                            rhs.data(), types.c_str(), static_cast<int>(rows.size()), beg.data(),
                            nullptr, vals.data(), rows.data(), lb.data(), ub.data()))
    return rc;
  if (!r.ints.empty()) {
    std::string vt(static_cast<size_t>(n), 'C');
    for (int j : r.ints) vt[j] = 'I';
    if (int rc = ZQloadVarType(model, vt.c_str())) return rc;
  }
  std::vector<int> cbeg(1, 0), ccols;
  std::string ctypes;
  if (naux > 0) {
    std::vector<int> abeg, arow;
    std::vector<double> acoef(static_cast<size_t>(naux), -1.0),
        acost(static_cast<size_t>(naux), 0.0);
    int row = 0;
    for (size_t b = 0; b < r.con_size.size(); row += r.con_size[b], ++b)
      for (int k = 0; r.con_cone[b] >= kQuad && k < r.con_size[b]; ++k)
        abeg.push_back(static_cast<int>(arow.size())), arow.push_back(row + k);
    abeg.push_back(naux);
    std::vector<int> alen(static_cast<size_t>(naux), 1);
    if (int rc =
            ZQaddVariables(model, naux, nullptr, nullptr, abeg.data(), alen.data(), acoef.data(),
                           arow.data(), acost.data(), lb.data() + n, ub.data() + n))
      return rc;
  }
  at = 0;
  for (size_t b = 0; b < r.var_size.size(); at += r.var_size[b], ++b)
    if (r.var_cone[b] >= kQuad) {
      ctypes.push_back(r.var_cone[b] == kQuad ? 'Q' : 'R');
      for (int k = 0; k < r.var_size[b]; ++k) ccols.push_back(at + k);
      cbeg.push_back(static_cast<int>(ccols.size()));
    }
  at = n;
  for (size_t b = 0; b < r.con_size.size(); ++b)
    if (r.con_cone[b] >= kQuad) {
      ctypes.push_back(r.con_cone[b] == kQuad ? 'Q' : 'R');
      for (int k = 0; k < r.con_size[b]; ++k) ccols.push_back(at++);
      cbeg.push_back(static_cast<int>(ccols.size()));
    }
  if (ctypes.empty()) return 0;
  return ZQloadConeData(model, static_cast<int>(ctypes.size()), ctypes.c_str(), nullptr,
                        cbeg.data(), ccols.data());
}

}  // namespace

extern "C" ZQ_API int ZQreadCBFFile(ZQmodel *model, const char *path) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nvars > 0 || model->ncons > 0) return ZQERR_MODEL_ALREADY_LOADED;
  try {
    CbfRecord r;
    CbfLines L;
    L.f = std::fopen(path, "r");
    if (!L.f) return model_fail(model, ZQERR_CANNOT_OPEN_FILE);
    const int bad = parse(L, r);
    std::fclose(L.f);
    if (bad) {
      std::printf("Failed to parse line: %i\n", L.count);
      std::fflush(stdout);
      std::string text(L.line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      if (!L.reason.empty()) {
        ZQlogmod(model, 1, "\nCBF Reader: line %d: %s", L.count, L.reason.c_str());
        text += "  (" + L.reason + ")";
      }
      io_set_file_error(model, L.count, text);
      return model_fail(model, ZQERR_BAD_MPS_FILE);
    }
    if (!r.psdcon.empty() || !r.psdvar.empty()) {
      ZQlogmod(model, 1, "\nError: CBF/SDP not supported.\n");
      return ZQERR_NOT_SUPPORTED;
    }
    if (int rc = ZQloadNameData(model, "NOTITLE", "NOOBJNAME", nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr))
      return rc;
    if (int rc = load_record(model, r)) return model_fail(model, rc);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  return 0;
}
