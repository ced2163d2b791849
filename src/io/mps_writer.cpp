// MPS writer: writes an io_mps_data in the fixed or the free layout.
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "io/mps_data.h"
#include "tarvo/errors.h"

namespace {

// ---------------------------------------------------------------------------
// Names a layout can carry. The fixed layout reads eight-character fields
// (trailing blanks do not count); the free layout splits lines at blanks and
// takes a field starting with '$' or '!' as a comment. Names that either
// layout would merge (alike up to trailing blanks) cannot be carried at all.

std::string trimmed(const std::string &s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

bool fits(const std::string &s, bool fixed) {
  const std::string t = trimmed(s);
  if (fixed) return t.size() <= 8;
  if (t.empty()) return s.empty();
  return t.find_first_of(" \t") == std::string::npos && t[0] != '$' && t[0] != '!';
}

// Which kinds of names fit a layout.
struct NameFit {
  bool rows = true, cols = true, cones = true, vectors = true;
  bool all() const { return rows && cols && cones && vectors; }
};

bool all_fit(const std::vector<std::string> &names, bool fixed) {
  std::unordered_set<std::string> seen;
  for (const auto &s : names) {
    if (!fits(s, fixed)) return false;
    const std::string t = trimmed(s);
    if (!t.empty() && !seen.insert(t).second) return false;
  }
  return true;
}

NameFit name_fit(const io_mps_data &d, const io_mps_write_options &o, bool fixed) {
  NameFit f;
  f.rows = !o.use_row_names || all_fit(d.rownames, fixed);
  f.cols = !o.use_col_names || all_fit(d.colnames, fixed);
  f.cones = !o.use_cone_names || all_fit(d.conenames, fixed);
  // A vector name of blanks only is written as its default name.
  auto vec = [fixed](const std::string &s) { return trimmed(s).empty() || fits(s, fixed); };
  f.vectors = !o.use_vector_names ||
              (vec(d.objname) && vec(d.rhsname) && vec(d.rngname) && vec(d.bndname));
  return f;
}

// Settles the layout and the names of a write so the file reads back.
bool has_cones(const io_mps_data &d) { return !d.cone_type.empty() && !d.cone_col.empty(); }

// A fixed-layout header line carries at most two fields, so a CSECTION
// header (name, value, type) can be read back only from the free layout:
// a model with cones is always written in the free layout.
void settle_layout(const io_mps_data &d, io_mps_write_options &o) {
  if (o.fixed == 0 || !has_cones(d)) return;
  o.fixed = 0;
  o.log.log(1, "\nMPS writer: cones can be read only in the free layout; the file is written in "
               "the free layout.");
}

void settle_names(const io_mps_data &d, io_mps_write_options &o) {
  const bool fixed = o.fixed != 0;
  const NameFit own = name_fit(d, o, fixed);
  if (own.all()) return;
  const char *from = fixed ? "fixed" : "free";
  const char *to = fixed ? "free" : "fixed";
  if (!has_cones(d) && name_fit(d, o, !fixed).all()) {
    o.fixed = fixed ? 0 : 1;
    o.log.log(1, "\nMPS writer: names do not fit the %s layout; the file is written in the %s "
                 "layout.", from, to);
    return;
  }
  o.use_row_names = o.use_row_names && own.rows;
  o.use_col_names = o.use_col_names && own.cols;
  o.use_cone_names = o.use_cone_names && own.cones;
  o.use_vector_names = o.use_vector_names && own.vectors;
  o.log.log(1, "\nMPS writer: names do not fit the %s layout; default names are written for "
               "the %s%s%s%s.", from, own.rows ? "" : "rows ", own.cols ? "" : "columns ",
            own.cones ? "" : "cones ", own.vectors ? "" : "vectors");
}

// Bounds at or beyond this magnitude are written as infinite: the double
// next above 1e29.
constexpr double kInfBound = 1.0000000000000001e29;

// Rewrites the exponent after 'E' as a plain integer: 1.5E-05 -> 1.5E-5.
void plain_exponent(char *s) {
  char *e = std::strchr(s, 'E');
  if (!e) return;
  char *src = e + 1;
  char *dst = e + 1;
  if (*src == '+') {
    ++src;
  } else if (*src == '-') {
    *dst++ = *src++;
  }
  while (*src == '0' && src[1] >= '0' && src[1] <= '9') ++src;
  std::memmove(dst, src, std::strlen(src) + 1);
}

// Number text right-aligned in exactly `width` characters: the writer's
// number text when it fits, else fewer digits in exponent form.
std::string fit_number(int width, double v) {
  char buf[64];
  if (!free_fmt(width, buf, v)) {
    buf[0] = '\0';
    for (int p = width; p >= 0; --p) {
      std::snprintf(buf, sizeof buf, "%.*E", p, v);
      plain_exponent(buf);
      if (static_cast<int>(std::strlen(buf)) <= width) break;
    }
  }
  char out[80];
  std::snprintf(out, sizeof out, "%*s", width, buf);
  return out;
}

class MpsWriter {
 public:
  MpsWriter(const io_mps_data &d, const io_mps_write_options &opt) : d_(d), opt_(opt) {
    settle_layout(d_, opt_);
    settle_names(d_, opt_);
    fixed_ = opt_.fixed != 0;
  }
  ~MpsWriter() {
    if (fp_) std::fclose(fp_);
  }
  int run(const char *path, std::string *written);

 private:
  void out(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(fp_, fmt, ap);
    va_end(ap);
  }
  // A name field: left-aligned in 8 columns in the fixed layout, so that it
  // reads back as the same 8-character field; as it is in the free layout.
  std::string fld(const std::string &s) const {
    if (!fixed_ || s.size() >= 8) return s;
    return s + std::string(8 - s.size(), ' ');
  }
  static std::string pad8(const std::string &s) {
    return s.size() >= 8 ? s : s + std::string(8 - s.size(), ' ');
  }
  std::string num(double v) const {
    char buf[64];
    if (!free_fmt(fixed_ ? 12 : -1, buf, v)) std::snprintf(buf, sizeof buf, "0");
    if (!fixed_) return buf;
    char out[64];
    std::snprintf(out, sizeof out, "%12s", buf);
    return out;
  }
  static std::string num12(double v) {
    char buf[64];
    if (!free_fmt(12, buf, v)) std::snprintf(buf, sizeof buf, "0");
    char out[64];
    std::snprintf(out, sizeof out, "%12s", buf);
    return out;
  }
  std::string rowname(int i) const {
    // A row that carries a pool objective is always named by it.
    if (static_cast<size_t>(i) < row_pool_.size() && row_pool_[static_cast<size_t>(i)] >= 0)
      return d_.pool[static_cast<size_t>(row_pool_[static_cast<size_t>(i)])].name;
    if (opt_.use_row_names && static_cast<size_t>(i) < d_.rownames.size() &&
        !d_.rownames[static_cast<size_t>(i)].empty())
      return d_.rownames[static_cast<size_t>(i)];
    char b[32];
    std::snprintf(b, sizeof b, "R%07d", i);
    return b;
  }
  std::string colname(int j) const {
    if (opt_.use_col_names && static_cast<size_t>(j) < d_.colnames.size() &&
        !d_.colnames[static_cast<size_t>(j)].empty())
      return d_.colnames[static_cast<size_t>(j)];
    char b[32];
    std::snprintf(b, sizeof b, "%c%07d", io_mps_vtype(d_, j), j);
    return b;
  }
  std::string conename(int k) const {
    if (opt_.use_cone_names && static_cast<size_t>(k) < d_.conenames.size() &&
        !d_.conenames[static_cast<size_t>(k)].empty())
      return d_.conenames[static_cast<size_t>(k)];
    char b[32];
    std::snprintf(b, sizeof b, "CONE%04d", k);
    return b;
  }
  std::string or_default(const std::string &s, const char *dflt) const {
    return s.empty() || !opt_.use_vector_names ? std::string(dflt) : s;
  }
  // The name of an RHS, range or bound vector. A fixed-layout file without
  // vector names gives names of blanks; the free layout cannot carry such a
  // name (the line would lose its first field), so it gets the default.
  std::string vector_name(const std::string &s, const char *dflt) const {
    if (!fixed_ && s.find_first_not_of(' ') == std::string::npos) return dflt;
    return or_default(s, dflt);
  }

  void compute_set_order();
  void write_bounds(int j);

  const io_mps_data &d_;
  io_mps_write_options opt_;  // a copy: the names may force another layout
  bool fixed_ = true;
  FILE *fp_ = nullptr;
  bool flip_ = false;
  std::vector<int> order_;
  std::vector<int> col_set_;  // set of each column when set markers are written, -1 none
  bool set_markers_ = false;
  std::vector<int> sc_pos_;    // position of each column in the semicontinuous list, -1 none
  std::vector<int> row_pool_;  // pool entry carried by each row, -1 none
  int obj_pool_ = -1;          // pool entry of the objective row, -1 none

  void pool_row(const std::string &name, const io_mps_objective &o);
};

// An N row with the settings of a pool objective. The fixed layout puts
// rank, weight and tolerances into the fields F3 to F6, each number ending at
// the last column of its field (the sense stays 1 there, as the layout has
// no seventh field); the free layout writes them in order with the sense.
void MpsWriter::pool_row(const std::string &name, const io_mps_objective &o) {
  if (!fixed_) {
    out(" N  %s %6d %12e %12e %12e %3d\n", name.c_str(), o.rank, o.weight, o.abstol, o.reltol, 1);
    return;
  }
  // Ranks beyond eight digits do not fit F3; their order is kept.
  const int rank = o.rank > 99999999 ? 99999999 : (o.rank < -9999999 ? -9999999 : o.rank);
  out(" N  %s  %8d  %12s   %8s  %12s\n", pad8(name).c_str(), rank, fit_number(12, o.weight).c_str(),
      fit_number(8, o.abstol).c_str(), fit_number(12, o.reltol).c_str());
}

void MpsWriter::compute_set_order() {
  const int n = d_.ncols();
  order_.clear();
  col_set_.assign(static_cast<size_t>(n), -1);
  set_markers_ = false;
  const int nsets = static_cast<int>(d_.set_type.size());
  bool ok = nsets > 0 && d_.set_beg.size() == static_cast<size_t>(nsets) + 1;
  if (ok) {
    for (int s = 0; s < nsets && ok; ++s) {
      if (!d_.set_active.empty() && !d_.set_active[static_cast<size_t>(s)]) continue;
      if (d_.set_type[static_cast<size_t>(s)] == 4) ok = false;
      for (int k = d_.set_beg[static_cast<size_t>(s)];
           ok && k < d_.set_beg[static_cast<size_t>(s) + 1]; ++k) {
        const int c = d_.set_col[static_cast<size_t>(k)];
        if (c < 0 || c >= n || col_set_[static_cast<size_t>(c)] >= 0)
          ok = false;
        else
          col_set_[static_cast<size_t>(c)] = s;
      }
    }
  }
  if (!ok) {
    col_set_.assign(static_cast<size_t>(n), -1);
    for (int j = 0; j < n; ++j) order_.push_back(j);
    return;
  }
  set_markers_ = true;
  // The first member of each set (by column index) brings its whole set.
  std::vector<char> done(static_cast<size_t>(n), 0);
  for (int j = 0; j < n; ++j) {
    if (done[static_cast<size_t>(j)]) continue;
    const int s = col_set_[static_cast<size_t>(j)];
    if (s < 0) {
      order_.push_back(j);
      done[static_cast<size_t>(j)] = 1;
      continue;
    }
    for (int k = d_.set_beg[static_cast<size_t>(s)]; k < d_.set_beg[static_cast<size_t>(s) + 1];
         ++k) {
      const int c = d_.set_col[static_cast<size_t>(k)];
      order_.push_back(c);
      done[static_cast<size_t>(c)] = 1;
    }
  }
}

void MpsWriter::write_bounds(int j) {
  const size_t c = static_cast<size_t>(j);
  const double lo = d_.lb[c], up = d_.ub[c];
  const std::string bnd = pad8(vector_name(d_.bndname, "BND1"));
  const std::string name = fld(colname(j));
  auto valued = [&](const char *kind, double v) {
    out(" %s %s  %s  %s\n", kind, bnd.c_str(), name.c_str(), num(v).c_str());
  };
  auto bare = [&](const char *kind) { out(" %s %s  %s\n", kind, bnd.c_str(), colname(j).c_str()); };
  if (fixed_ && lo == up) {
    valued("FX", lo);
    return;
  }
  const int scpos = sc_pos_[c];
  if (scpos >= 0) {
    const std::string pname = pad8(colname(j));
    out(" SC %s  %s  %s\n", bnd.c_str(), pname.c_str(), num12(up).c_str());
    const double scl = d_.sc_lower[static_cast<size_t>(scpos)];
    if (scl != 0.0) out(" LO %s  %s  %s\n", bnd.c_str(), pname.c_str(), num12(scl).c_str());
    return;
  }
  if (!fixed_ && lo == up) {
    valued("FX", lo);
    return;
  }
  const char t = d_.coltype.empty() ? 'C' : d_.coltype[c];
  if (t == 'B') {
    bare("BV");
    return;
  }
  if (lo <= -kInfBound) {
    if (up < kInfBound)
      bare("MI");
    else
      bare("FR");
  } else if (lo != 0.0) {
    valued("LO", lo);
  } else if (t != 'C' && up >= kInfBound) {
    valued("LO", 0.0);
  }
  if (up < kInfBound) valued("UP", up);
}

int MpsWriter::run(const char *path, std::string *written) {
  std::string target = path;
  if (FILE *probe = std::fopen(path, "r")) {
    std::fclose(probe);
    target += ".w~";
  }
  fp_ = std::fopen(target.c_str(), "w");
  if (!fp_) return ZQERR_CANNOT_OPEN_FILE;
  if (written) *written = target;
  const int m = d_.nrows();
  // Pool settings are written only for a pool of two or more objectives.
  row_pool_.assign(static_cast<size_t>(m), -1);
  if (d_.pool.size() >= 2)
    for (size_t k = 0; k < d_.pool.size(); ++k) {
      const io_mps_objective &o = d_.pool[k];
      if (o.is_model_objective)
        obj_pool_ = static_cast<int>(k);
      else if (o.objindex >= 0 && o.objindex < m && !o.name.empty())
        row_pool_[static_cast<size_t>(o.objindex)] = static_cast<int>(k);
    }
  compute_set_order();
  sc_pos_.assign(d_.lb.size(), -1);
  for (size_t k = 0; k < d_.sc_col.size(); ++k)
    sc_pos_[static_cast<size_t>(d_.sc_col[k])] = static_cast<int>(k);

  const std::string title = d_.title.empty() ? std::string("NO_TITLE") : d_.title;
  // The free layout says so on its NAME line: readers that take the fixed
  // layout unless told otherwise then split its lines at blanks.
  if (fixed_)
    out("NAME           %8s\n", title.c_str());
  else
    out("NAME           %s FREE\n", title.c_str());

  const int style = opt_.writestyle;
  if (d_.objsense == -1) {
    const char *star = "*****************************************************\n";
    out("%s", star);
    out("* REMARK: Generated by ZQwriteMPSFile() routine for \n");
    out("* a maximization type problem.\n");
    out("*\n");
    if (style == 2) {
      out("* The objective coefficients have flipped signs. \n");
      out("* Interpret the objective value from the solution of\n");
      out("* this model accordingly.\n");
      out("%s", star);
      flip_ = true;
    } else if (style == 0) {
      out("* If your MPS parser can process the OBJSENSE card,\n");
      out("* then uncomment the following two lines by deleting\n");
      out("* the '*' characters in front of them, otherwise the\n");
      out("* model will be treated as a minimization model.\n");
      out("%s", star);
      out("*OBJSENSE     \n");
      out("*    MAX      \n");
    } else {
      out("* If your MPS parser can't process the OBJSENSE card,\n");
      out("* then comment out the following two lines by adding\n");
      out("* a '*' character in front of them. This will, however,\n");
      out("* cause the model to be treated as a minimization model.\n");
      out("%s", star);
      out("OBJSENSE\n");
      out("    MAX\n");
    }
  }
  const double sgn = flip_ ? -1.0 : 1.0;
  const std::string obj = or_default(d_.objname, "OBJ");

  out("ROWS\n");
  if (obj_pool_ >= 0)
    pool_row(obj, d_.pool[static_cast<size_t>(obj_pool_)]);
  else
    out(" N  %s\n", obj.c_str());
  bool any_ranged = false;
  for (int i = 0; i < m; ++i) {
    char t = d_.rowtype[static_cast<size_t>(i)];
    if (t == 'R') {
      any_ranged = true;
      t = 'L';
    }
    if (t != 'E' && t != 'G' && t != 'L' && t != 'N') return ZQERR_BAD_CONSTRAINT_TYPE;
    const int k = row_pool_[static_cast<size_t>(i)];
    if (t == 'N' && k >= 0)
      pool_row(rowname(i), d_.pool[static_cast<size_t>(k)]);
    else
      out(" %c  %s\n", t, rowname(i).c_str());
  }

  out("COLUMNS\n");
  const bool types = !d_.coltype.empty();
  int int_counter = 1;
  bool int_open = false;
  int open_set = -1;
  const std::string objf = fld(obj);
  for (int j : order_) {
    const size_t c = static_cast<size_t>(j);
    if (types) {
      if (d_.coltype[c] == 'I') {
        if (!int_open) {
          out("    INT%04dB  'MARKER'                 'INTORG'\n", int_counter);
          int_open = true;
        }
      } else if (int_open) {
        out("    INT%04dE  'MARKER'                 'INTEND'\n", int_counter);
        int_open = false;
        int_counter++;
      }
    }
    if (set_markers_) {
      const int s = col_set_[c];
      if (open_set >= 0 && open_set != s) {
        out("    SET%04d   'MARKER'                 'SOSEND'\n", open_set + 1);
        open_set = -1;
      }
      if (s >= 0 && open_set != s) {
        const int st = d_.set_type[static_cast<size_t>(s)];
        const char *lead = st == 1 ? " S1 " : (st == 2 ? " S2 " : "    ");
        out("%sSET%04d   'MARKER'                 'SOSORG'\n", lead, s + 1);
        open_set = s;
      }
    }
    const std::string cn = fld(colname(j));
    const int beg = d_.colbeg[c];
    const int len = d_.collen.empty() ? d_.colbeg[c + 1] - beg : d_.collen[c];
    const double cj = d_.cost[c] * sgn;
    if (cj != 0.0 || len == 0) {
      if (!fixed_ && d_.objname.empty())
        out("    %s  %8s  %s\n", cn.c_str(), obj.c_str(), num(cj).c_str());
      else
        out("    %s  %s  %s\n", cn.c_str(), objf.c_str(), num(cj).c_str());
    }
    int k = 0;
    while (k < len) {
      const size_t e = static_cast<size_t>(beg + k);
      const std::string r1 = fld(rowname(d_.rowidx[e]));
      if (fixed_ && len - k >= 2) {
        const std::string r2 = fld(rowname(d_.rowidx[e + 1]));
        out("    %s  %s  %s   %s  %s\n", cn.c_str(), r1.c_str(), num(d_.val[e]).c_str(), r2.c_str(),
            num(d_.val[e + 1]).c_str());
        k += 2;
      } else {
        out("    %s  %s  %s\n", cn.c_str(), r1.c_str(), num(d_.val[e]).c_str());
        k += 1;
      }
    }
  }
  if (int_open) out("    INT%04dE  'MARKER'                 'INTEND'\n", int_counter);
  if (open_set >= 0) out("    SET%04d   'MARKER'                 'SOSEND'\n", open_set + 1);

  out("RHS\n");
  const std::string rhsv = pad8(vector_name(d_.rhsname, "RHS1"));
  if (d_.objconst != 0.0)
    out("    %s  %s  %s\n", rhsv.c_str(), objf.c_str(), num(-d_.objconst * sgn).c_str());
  for (int i = 0; i < m; ++i) {
    const double b = d_.rhs[static_cast<size_t>(i)];
    if (b != 0.0) out("    %s  %s  %s\n", rhsv.c_str(), fld(rowname(i)).c_str(), num(b).c_str());
  }

  // Cones come before RANGES and BOUNDS: the reader can leave a CSECTION
  // block only for RHS, RANGES, BOUNDS or ENDATA.
  if (!d_.cone_type.empty() && !d_.cone_col.empty()) {
    const int ncones = static_cast<int>(d_.cone_type.size());
    for (int k = 0; k < ncones; ++k) {
      const char t = d_.cone_type[static_cast<size_t>(k)];
      const char *word = t == 'Q'   ? "QUAD"
                         : t == 'R' ? "RQUAD"
                         : t == 'E' ? "PEXP"
                         : t == 'P' ? "PPOW"
                                    : "UNKNOWN";
      const double alpha = t == 'P' ? d_.cone_param[static_cast<size_t>(k)] : 0.0;
      out("CSECTION      %8s   %s  %s\n", conename(k).c_str(), num(alpha).c_str(), word);
      for (int e = d_.cone_beg[static_cast<size_t>(k)]; e < d_.cone_beg[static_cast<size_t>(k) + 1];
           ++e) {
        const std::string mn = colname(d_.cone_col[static_cast<size_t>(e)]);
        if (fixed_)
          out("    %8s \n", mn.c_str());
        else
          out("    %s \n", mn.c_str());
      }
    }
  }

  if (any_ranged) {
    out("RANGES\n");
    const std::string rngv = pad8(vector_name(d_.rngname, "RHS1"));
    for (int i = 0; i < m; ++i)
      if (d_.rowtype[static_cast<size_t>(i)] == 'R')
        out("    %s  %s  %s\n", rngv.c_str(), fld(rowname(i)).c_str(),
            num(d_.range[static_cast<size_t>(i)]).c_str());
  }

  out("BOUNDS\n");
  for (int j : order_) write_bounds(j);

  // Indicators before the quadratic block: the reader leaves a quadratic
  // block only for RHS, RANGES, BOUNDS or ENDATA.
  if (!d_.ind_row.empty()) {
    out("INDICATORS\n");
    for (size_t k = 0; k < d_.ind_row.size(); ++k) {
      const std::string rn = fixed_ ? pad8(rowname(d_.ind_row[k])) : rowname(d_.ind_row[k]);
      const std::string cn = fld(colname(d_.ind_col[k]));
      if (fixed_)
        out(" IF %s  %s  %12d\n", rn.c_str(), cn.c_str(), d_.ind_val[k]);
      else
        out(" IF %s  %s  %d\n", rn.c_str(), cn.c_str(), d_.ind_val[k]);
    }
  }

  if (!d_.q_val.empty()) {
    // Blocks in row order, the objective first; entries in storage order.
    std::vector<int> rows_with_terms;
    std::vector<char> has(static_cast<size_t>(m) + 1, 0);
    for (int r : d_.q_row) has[static_cast<size_t>(r + 1)] = 1;
    for (int r = -1; r < m; ++r)
      if (has[static_cast<size_t>(r + 1)]) rows_with_terms.push_back(r);
    // Entries bucketed by row, each bucket in storage order.
    std::vector<int> start(static_cast<size_t>(m) + 2, 0), bucket(d_.q_val.size());
    for (int r : d_.q_row) start[static_cast<size_t>(r + 2)]++;
    for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    for (size_t k = 0; k < d_.q_val.size(); ++k)
      bucket[static_cast<size_t>(start[static_cast<size_t>(d_.q_row[k] + 1)]++)] =
          static_cast<int>(k);
    size_t pos = 0;
    for (int r : rows_with_terms) {
      out("QSECTION      %s\n", r < 0 ? obj.c_str() : rowname(r).c_str());
      const double s = r < 0 ? sgn : 1.0;
      for (; pos < bucket.size() && d_.q_row[static_cast<size_t>(bucket[pos])] == r; ++pos) {
        const size_t k = static_cast<size_t>(bucket[pos]);
        out("    %s  %s  %s\n", fld(colname(d_.q_col1[k])).c_str(),
            fld(colname(d_.q_col2[k])).c_str(), num(d_.q_val[k] * s).c_str());
      }
    }
  }

  out("ENDATA\n");
  if (std::fflush(fp_) != 0) return ZQERR_CANNOT_OPEN_FILE;
  return 0;
}

}  // namespace

char *free_fmt(int width, char *buffer, double value) {
  // The free layout has no field width: the shortest text that reads back
  // as the same double. Twenty-digit texts of the old width-22 rule
  // (0.30099999999999998979) were more than other readers take.
  if (width <= 0) {
    const auto r = std::to_chars(buffer, buffer + kFreeNumberSize - 1, value);
    if (r.ec != std::errc()) return nullptr;
    *r.ptr = '\0';
    return buffer;
  }
  const int w = width;
  if (w < 6) return nullptr;
  char tmp[64];
  for (int p = w; p >= 6; --p) {
    if (value != 0.0 && std::fabs(value) < 0.002)
      std::snprintf(tmp, sizeof tmp, "%.*E", p - 1, value);
    else
      std::snprintf(tmp, sizeof tmp, "%.*G", p, value);
    plain_exponent(tmp);
    if (static_cast<int>(std::strlen(tmp)) <= w) {
      std::strcpy(buffer, tmp);
      return buffer;
    }
  }
  return nullptr;
}

char io_mps_vtype(const io_mps_data &d, int col) {
  if (d.coltype.empty()) return 'C';
  const char t = d.coltype[static_cast<size_t>(col)];
  if (t == 'C') return 'C';
  if (t == 'S') return 'S';
  if (d.lb[static_cast<size_t>(col)] == 0.0 && d.ub[static_cast<size_t>(col)] == 1.0) return 'B';
  return 'I';
}

int io_mps_write(const char *path, const io_mps_data &d, const io_mps_write_options &opt,
                 std::string *written) {
  if (!path) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    MpsWriter w(d, opt);
    return w.run(path, written);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
