// Small free-MPS reader (gzipped files) for the netlib tests and benchmark
// of the optimizer layer, and a loader that puts the model into a task.
#pragma once

#include <zlib.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/msk/msk_api.h"

namespace netlib_mps {

// Column-wise model: entries of column j sit at colstart[j] up to but not including colstart[j +
// 1] in rowidx and vals. Objective rows are not counted in m. Infinite sides in blc, buc, blx and
// bux are stored as -1e30 and 1e30, and bkc and bkx must agree with them.
struct Model {
  std::string name;
  int m = 0, n = 0;
  std::vector<double> c;
  double cfix = 0;
  std::vector<int> colstart;  // n + 1
  std::vector<int> rowidx;
  std::vector<double> vals;
  std::vector<int> bkc, bkx;
  std::vector<double> blc, buc, blx, bux;
};

// Appends the decompressed lines without their line ends. cur lives outside the read loop because
// a line may straddle two buffers; it is pushed only once its newline turns up.
inline bool read_gz_lines(const std::string &path, std::vector<std::string> &lines) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return false;
  std::string cur;
  char buf[1 << 16];
  int k;
  while ((k = gzread(f, buf, sizeof buf)) > 0) {
    // Whole runs up to each line end at once; carriage returns dropped.
    int i = 0;
    while (i < k) {
      int e = i;
      while (e < k && buf[e] != '\n' && buf[e] != '\r') ++e;
      cur.append(buf + i, static_cast<size_t>(e - i));
      if (e < k && buf[e] == '\n') {
        lines.push_back(cur);
        cur.clear();
      }
      // Steps over the terminator. When the run reached the end of the buffer this gives k + 1,
      // which still ends the loop.
      i = e + 1;
    }
  }
  // A last line without a newline is kept too.
  if (!cur.empty()) lines.push_back(cur);
  gzclose(f);
  return true;
}

// Picks the bound key from which sides are finite. Equality is tested only when both are, so [3,
// 3] is fixed, [-2, 8] is a range and [0, 1e30] has a lower bound only.
inline int key_of(bool lo, bool up, double l, double u) {
  if (lo && up) return l == u ? MSK_BK_FX : MSK_BK_RA;
  if (lo) return MSK_BK_LO;
  if (up) return MSK_BK_UP;
  return MSK_BK_FR;
}

inline bool parse(const std::vector<std::string> &lines, bool fixed, Model &mod);

// Reads a gzipped MPS file, free format first and fixed columns when names
// hold blanks. Returns false on a read or format error.
inline bool read(const std::string &path, Model &mod) {
  std::vector<std::string> lines;
  if (!read_gz_lines(path, lines)) return false;
  try {
    // A name holding a blank shifts the tokens, so std::stod may meet text and throw. That counts
    // as a failed free-format attempt and leads to the fixed-column one.
    if (parse(lines, false, mod)) return true;
  } catch (const std::exception &) {
  }
  // parse appends to the vectors of mod, so what a failed first pass left behind has to go before
  // the second. For the same reason the caller should hand in an empty model.
  mod = Model();
  try {
    return parse(lines, true, mod);
  } catch (const std::exception &) {
    return false;
  }
}

// Gathers rows, columns and bounds by name while walking the lines, then flattens them into mod.
// Sections must come in dependency order: entries naming a row not yet declared are skipped, and a
// bound on an undeclared column fails the parse.
inline bool parse(const std::vector<std::string> &lines, bool fixed, Model &mod) {
  enum { NONE, ROWS, COLS, RHS, RANGES, BOUNDS } sec = NONE;
  std::map<std::string, int> rowid, colid;
  std::vector<char> rtype;
  std::string obj;
  std::vector<double> rhs, range;
  std::vector<bool> has_range;
  std::vector<std::vector<std::pair<int, double>>> cols;
  std::vector<double> lo, up;
  // Set by LO alone, so that an explicit lower bound of 0 can be told from the default 0 when a
  // negative UP follows.
  std::vector<bool> lo_set;
  for (const std::string &ln : lines) {
    if (ln.empty() || ln[0] == '*') continue;
    std::vector<std::string> tok;
    if (fixed && ln[0] == ' ' && sec != NONE) {
      // Cuts the zero-based columns a to b - 1 and trims blanks at both ends. A short line gives
      // an empty string rather than no token, so later tokens keep their positions.
      auto field = [&](size_t a, size_t b) {
        std::string f = a < ln.size() ? ln.substr(a, b - a) : "";
        size_t e = f.find_last_not_of(' ');
        f = e == std::string::npos ? "" : f.substr(0, e + 1);
        size_t s0 = f.find_first_not_of(' ');
        return s0 == std::string::npos ? std::string() : f.substr(s0);
      };
      if (sec == ROWS) {
        tok = {field(1, 3), field(4, 12)};
      } else if (sec == BOUNDS) {
        tok = {field(1, 3), field(4, 12), field(14, 22), field(24, 36)};
      } else {
        tok = {field(4, 12), field(14, 22), field(24, 36)};
        // The second name and value pair is optional; adding it only when present keeps the token
        // count odd, at 3 or 5.
        if (ln.size() > 39) {
          tok.push_back(field(39, 47));
          tok.push_back(field(49, 61));
        }
      }
    } else {
      // Split on blanks by hand: a string stream per line cost more than
      // the solve of a small model.
      size_t a = 0;
      const size_t len = ln.size();
      auto blank = [](char ch) {
        return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
      };
      while (a < len) {
        while (a < len && blank(ln[a])) ++a;
        size_t b = a;
        while (b < len && !blank(ln[b])) ++b;
        if (b > a) tok.emplace_back(ln, a, b - a);
        a = b;
      }
    }
    if (tok.empty()) continue;
    // Text in the first column marks a section header, so data lines must be indented in free
    // format too.
    if (ln[0] != ' ' && ln[0] != '\t') {
      if (tok[0] == "NAME") {
        mod.name = tok.size() > 1 ? tok[1] : "";
      } else if (tok[0] == "ROWS") {
        sec = ROWS;
      } else if (tok[0] == "COLUMNS") {
        sec = COLS;
      } else if (tok[0] == "RHS") {
        sec = RHS;
      } else if (tok[0] == "RANGES") {
        sec = RANGES;
      } else if (tok[0] == "BOUNDS") {
        sec = BOUNDS;
      } else if (tok[0] == "ENDATA") {
        // No switch encloses this break, so it leaves the line loop and the text after ENDATA is
        // ignored.
        break;
      } else {
        return false;
      }
      continue;
    }
    switch (sec) {
      case ROWS:
        if (tok.size() < 2) return false;
        if (tok[0] == "N") {
          // The first N row becomes the objective. N rows get no index, so entries in later ones
          // find no row and are dropped.
          if (obj.empty()) obj = tok[1];
          continue;
        }
        rowid[tok[1]] = static_cast<int>(rtype.size());
        rtype.push_back(tok[0][0]);
        rhs.push_back(0);
        range.push_back(0);
        has_range.push_back(false);
        break;
      case COLS: {
        // Marker lines are passed over, so integer columns load as continuous ones.
        if (tok.size() >= 3 && tok[1] == "'MARKER'") continue;
        auto it = colid.find(tok[0]);
        int j;
        if (it == colid.end()) {
          j = static_cast<int>(cols.size());
          colid[tok[0]] = j;
          cols.emplace_back();
          mod.c.push_back(0);
          lo.push_back(0);
          up.push_back(INFINITY);
          lo_set.push_back(false);
        } else {
          j = it->second;
        }
        for (size_t k = 1; k + 1 < tok.size(); k += 2) {
          if (tok[k].empty()) continue;
          double v = std::stod(tok[k + 1]);
          if (tok[k] == obj) {
            mod.c[j] = v;
          } else {
            auto r = rowid.find(tok[k]);
            if (r == rowid.end()) continue;  // extra free rows
            // Repeated entries for one row are kept side by side, not merged, whereas a repeated
            // objective entry overwrites the earlier one.
            cols[j].emplace_back(r->second, v);
          }
        }
        break;
      }
      case RHS:
      case RANGES: {
        // An odd count means a set name leads the pairs: "RHS R1 5" starts at 1, "R1 5" at 0.
        size_t k0 = (tok.size() % 2 == 1) ? 1 : 0;
        for (size_t k = k0; k + 1 < tok.size(); k += 2) {
          if (tok[k].empty()) continue;
          double v = std::stod(tok[k + 1]);
          if (tok[k] == obj) {
            // The objective's right-hand side is the negated constant: -10 in the file gives cfix
            // = 10.
            if (sec == RHS) mod.cfix = -v;
            continue;
          }
          auto r = rowid.find(tok[k]);
          if (r == rowid.end()) continue;
          if (sec == RHS) {
            rhs[r->second] = v;
          } else {
            range[r->second] = v;
            // Needed because a range of 0 has an effect: an L row with right-hand side 8 then
            // becomes [8, 8] instead of having no lower side.
            has_range[r->second] = true;
          }
        }
        break;
      }
      case BOUNDS: {
        if (tok.size() < 2) return false;
        // The bound-set name may be missing in free format.
        size_t cpos = 2;
        // Finds the column name. "UP x1 4" has three tokens with a known column second, so it sits
        // at 1; "FR BND x1" needs no value, so its three tokens put it at 2.
        if (tok.size() < 3 || (!fixed && tok.size() == 3 && colid.count(tok[1]) && tok[0] != "FR" &&
                               tok[0] != "MI" && tok[0] != "PL" && tok[0] != "BV"))
          cpos = 1;
        auto it = colid.find(tok[cpos]);
        if (it == colid.end()) return false;
        int j = it->second;
        double v = tok.size() > cpos + 1 && !tok[cpos + 1].empty() ? std::stod(tok[cpos + 1]) : 0.0;
        const std::string &t = tok[0];
        if (t == "UP") {
          up[j] = v;
          // UP -5 on an untouched column gives [-inf, -5], since keeping the default 0 would leave
          // no feasible value. An earlier LO prevents this.
          if (v < 0 && !lo_set[j] && lo[j] == 0) lo[j] = -INFINITY;
        } else if (t == "LO") {
          lo[j] = v;
          lo_set[j] = true;
        } else if (t == "FX") {
          lo[j] = up[j] = v;
        } else if (t == "FR") {
          lo[j] = -INFINITY;
          up[j] = INFINITY;
        } else if (t == "MI") {
          lo[j] = -INFINITY;
        } else if (t == "PL") {
          up[j] = INFINITY;
        } else if (t == "BV") {
          lo[j] = 0;
          up[j] = 1;
        } else if (t == "LI") {
          lo[j] = v;
        } else if (t == "UI") {
          up[j] = v;
        } else {
          return false;
        }
        break;
      }
      default:
        return false;
    }
  }
  mod.m = static_cast<int>(rtype.size());
  mod.n = static_cast<int>(cols.size());
  // The leading 0 plus one end offset per column makes the n + 1 entries that load splits.
  mod.colstart.assign(1, 0);
  for (auto &col : cols) {
    for (auto &e : col) {
      mod.rowidx.push_back(e.first);
      mod.vals.push_back(e.second);
    }
    mod.colstart.push_back(static_cast<int>(mod.rowidx.size()));
  }
  for (int i = 0; i < mod.m; ++i) {
    double b = rhs[i], r = range[i], l = -1e30, u = 1e30;
    switch (rtype[i]) {
      case 'E':
        l = u = b;
        // The sign picks the side that moves: with b = 10, a range of 3 gives [10, 13] and -3
        // gives [7, 10]. L and G rows use the magnitude only.
        if (has_range[i]) (r > 0 ? u : l) = b + r;
        break;
      case 'L':
        u = b;
        if (has_range[i]) l = b - std::fabs(r);
        break;
      case 'G':
        l = b;
        if (has_range[i]) u = b + std::fabs(r);
        break;
      default:
        break;
    }
    mod.bkc.push_back(key_of(l > -1e30, u < 1e30, l, u));
    mod.blc.push_back(l);
    mod.buc.push_back(u);
  }
  for (int j = 0; j < mod.n; ++j) {
    // Infinities become 1e30 before the key is chosen, so a bound written as 1e30 in the file also
    // counts as infinite.
    double l = std::isinf(lo[j]) ? -1e30 : lo[j], u = std::isinf(up[j]) ? 1e30 : up[j];
    mod.bkx.push_back(key_of(l > -1e30, u < 1e30, l, u));
    mod.blx.push_back(l);
    mod.bux.push_back(u);
  }
  return true;
}

// Turns the offsets into separate start and end arrays: {0, 2, 5} becomes {0, 2} and {2, 5}. The
// model must have been parsed, as an empty colstart has no last element to leave out.
inline MSKrescodee load(MSKtask_t task, const Model &mod) {
  std::vector<int> ptrb(mod.colstart.begin(), mod.colstart.end() - 1);
  std::vector<int> ptre(mod.colstart.begin() + 1, mod.colstart.end());
  return MSK_inputdata(task, mod.m, mod.n, mod.m, mod.n, mod.c.data(), mod.cfix, ptrb.data(),
                       ptre.data(), mod.rowidx.data(), mod.vals.data(), mod.bkc.data(),
                       mod.blc.data(), mod.buc.data(), mod.bkx.data(), mod.blx.data(),
                       mod.bux.data());
}

// name -> optimal objective
inline std::map<std::string, double> optima(const std::string &dir) {
  std::map<std::string, double> out;
  std::ifstream f(dir + "/optima.tsv");
  std::string line;
  // Drops the heading line. A file that cannot be opened yields an empty map.
  std::getline(f, line);
  while (std::getline(f, line)) {
    std::istringstream is(line);
    std::string name, r, c, nz, opt;
    // The three middle fields are read only to reach the optimum; lines with fewer than five
    // fields are skipped.
    if (is >> name >> r >> c >> nz >> opt) out[name] = std::stod(opt);
  }
  return out;
}

}  // namespace netlib_mps
