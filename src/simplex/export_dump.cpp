// Debug output of a work record: export as a model (MPS, text model, basis
// files), the row-wise copy as a text model, and text dumps of vectors,
// tableau, basic values and reduced costs. Every file goes into the current
// directory under its base name; the exports of a work record are written
// only while one of its dump bits is set.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

// dumps_on tests the two bits with a single AND, so either bit alone is enough to switch the
// record dumps on.
constexpr int kDumpBits = 0x80000 | 0x20000000;
constexpr int kNameSize = 255;

bool dumps_on(const glp *g) { return g && (g->prtfg & kDumpBits); }

// Drops the directory part of the path before opening. The result is null for a null path, for one
// that ends in a separator ("out/" has an empty base name) and when fopen fails, so callers test
// the stream before writing.
FILE *open_dump(const char *path, const char *mode) {
  if (!path) return nullptr;
  const char *base = spx_base_name(path);
  if (!base[0]) return nullptr;
  return std::fopen(base, mode ? mode : "w");
}

// The output stream of a dump: stdout for a null path, else the file.
struct dump_out {
  // Null after a failed open, which is why users of dump_out check f before they print.
  FILE *f = nullptr;
  // True just for a stream opened here. It keeps the destructor from closing stdout, which the
  // rest of the program still needs.
  bool own = false;
  dump_out(const char *path, const char *mode) {
    if (!path) {
      f = stdout;
    } else {
      f = open_dump(path, mode);
      own = f != nullptr;
    }
  }
  ~dump_out() {
    if (!f) return;
    std::fflush(f);
    if (own) std::fclose(f);
  }
};

// Expands a work vector to n plain doubles. A negative nnz means val is already dense. Otherwise
// ind lists the positions, and the value comes from xval by position if that array exists, else
// from val by entry. With ind = {4, 1} and val = {7, 9}, out[4] is 7 and out[1] is 9; with xval
// set, out[4] is xval[4]. Indices outside 0..n-1 are dropped.
void dense(const svec *v, int n, std::vector<double> &out) {
  out.assign(n, 0.0);
  if (v->nnz < 0) {
    for (int i = 0; i < n; ++i) out[i] = v->val[i];
  } else {
    for (int k = 0; k < v->nnz; ++k)
      if (v->ind[k] >= 0 && v->ind[k] < n)
        out[v->ind[k]] = v->xval ? v->xval[v->ind[k]] : v->val[k];
  }
}

// Reads the row's sense off its slack, column n + i. Upper bound 0 pins the slack and gives 'E'.
// With an infinite upper bound the sign of the coefficient decides: in a*x - s = b with s >= 0 the
// row is a*x >= b, hence 'G'. A finite nonzero upper bound has no row type here and sets *err. On
// success *err is not written, so the caller must set it to 0 first.
char row_type(const glp *g, int i, int *err) {
  const lu_spcol &s = g->col[g->n + i];
  double ub = g->cub[g->n + i];
  if (ub == 0) return 'E';
  if (ub == g->inf) return s.len > 0 && s.val[0] < 0 ? 'G' : 'L';
  *err = ZQERR_INTERNAL_ERROR;
  return 'L';
}

}  // namespace

// Takes whichever separator comes last, so "a/b\c.mps" yields "c.mps". The result points into
// path, or to an empty literal for null, so it must not be freed and lives no longer than path.
const char *spx_base_name(const char *path) {
  if (!path) return "";
  const char *a = std::strrchr(path, '/');
  const char *b = std::strrchr(path, '\\');
  const char *p = a > b ? a : b;
  return p ? p + 1 : path;
}

// Builds the common stem of the export names; callers append the suffix. A negative k selects the
// "ow" form, printed with its sign removed and without the iteration: k = -12, no name, xstat 1
// and an unscaled record give "glp000012_ow_stat01_sc0". On failure buf holds an empty string and
// an error code is returned.
int spx_export_name(const glp *g, const char *name, int k, char *buf, int size) {
  int sc = (g->state & GLP_STATE_SCALED) ? 1 : 0;
  const char *nm = name ? spx_base_name(name) : nullptr;
  int len;
  if (k < 0) {
    len = nm ? std::snprintf(buf, size, "%s%06d_ow_stat%02d_sc%d", nm, -k, g->xstat, sc)
             : std::snprintf(buf, size, "glp%06d_ow_stat%02d_sc%d", -k, g->xstat, sc);
  } else if (nm) {
    len = std::snprintf(buf, size, "%s%06d_xx_i%g_stat%02d_sc%d", nm, k, g->iter, g->xstat, sc);
  } else {
    const char *title = g->model ? g->model->title : nullptr;
    // The model title enters the name only if it looks like a path. "data/t1.mps" contributes
    // "t1", while a title without a separator is replaced by "xx".
    bool sep = title && (std::strchr(title, '/') || std::strchr(title, '\\'));
    if (sep) {
      std::string base = spx_base_name(title);
      size_t dot = base.rfind('.');
      if (dot != std::string::npos) base.erase(dot);
      len = std::snprintf(buf, size, "glp%06d_%s_i%g_stat%02d_sc%d", k, base.c_str(), g->iter,
                          g->xstat, sc);
    } else {
      len = std::snprintf(buf, size, "glp%06d_xx_i%g_stat%02d_sc%d", k, g->iter, g->xstat, sc);
    }
  }
  // snprintf returns the length the full text would have had, so this test also catches a
  // truncated name. With a 255-byte buffer the longest stem accepted is 244 characters.
  if (len < 0 || len + 10 >= size) {  // room for the longest suffix
    buf[0] = '\0';
    return ZQERR_ERROR_IN_INPUT;
  }
  return 0;
}

// Builds a stand-alone model from the structural columns and turns each slack into a row type. The
// caller owns the result and must delete it even if *err is nonzero, because errors after creation
// return the partly filled model. Only a failed creation returns null. err itself may be null.
ZQmodel *glp2model(glp *g, int *err) {
  auto report = [err](int code) {
    if (err) *err = code;
  };
  int rc = 0;
  ZQmodel *md = ZQcreateModel(g->model ? g->model->env : nullptr, &rc);
  if (!md) {
    report(ZQERR_ILLEGAL_NULL_POINTER);
    return nullptr;
  }
  const int m = g->m, n = g->n;
  int total = 0;
  for (int j = 0; j < n; ++j) total += g->col[j].len;
  // The spare element keeps the arrays non-empty when the record has no entries or no rows.
  std::vector<int> rows(total + 1), beg(n + 1);
  std::vector<double> vals(total + 1), rhs(m + 1);
  std::vector<char> types(m + 1);
  int pos = 0;
  for (int j = 0; j < n; ++j) {
    // Column starts: lengths 2, 0 and 3 give beg = 0, 2, 2, 5, so an empty column has the same
    // start as its successor, and the last element equals the entry count.
    beg[j] = pos;
    for (int e = 0; e < g->col[j].len; ++e) {
      rows[pos] = g->col[j].ind[e];
      vals[pos] = g->col[j].val[e];
      ++pos;
    }
  }
  beg[n] = pos;
  for (int i = 0; i < m; ++i) {
    rhs[i] = g->rhs[i];
    int bad = 0;
    types[i] = row_type(g, i, &bad);
    if (bad) {
      report(bad);
      return md;
    }
  }
  // Only n columns are loaded although clb and cub also hold the slacks' bounds behind them; those
  // are expressed by types.
  rc = ZQloadLPData(md, m, n, g->objsense, g->objconst, g->objv, rhs.data(), types.data(), total,
                    beg.data(), nullptr, vals.data(), rows.data(), g->clb, g->cub);
  if (rc) {
    report(rc);
    return md;
  }
  if (!md->sol && (rc = ZQallocateSolution(md)) != 0) {
    report(rc);
    return md;
  }
  md->sol->model_status = 14;
  for (int j = 0; j < n; ++j) {
    // Basic columns keep their status number and -5 is folded into -3. Status -4 has no
    // counterpart in the output, so the reduced cost picks the side: rdc = -0.5 gives -2, while
    // zero or a positive value gives -1.
    int s = g->cbas[j], out = -1;
    if (s >= 0)
      out = s;
    else if (s == -3 || s == -5)
      out = -3;
    else if (s == -2)
      out = -2;
    else if (s == -4)
      out = g->rdc[j] < 0 ? -2 : -1;
    md->sol->cbas[j] = out;
  }
  for (int i = 0; i < m; ++i) {
    // Nonbasic slacks in -1, -2, -3 or -4 all leave as -1. Before that, two combinations are
    // refused: -2 on an inequality row while xstat is at most XSTAT_UNBND, and -3 once xstat is
    // above it. An equality row may be at -2 because its slack's upper bound is 0. This relies on
    // types as filled above.
    int s = g->cbas[n + i], out = s;
    if (s >= 0 || s == -1 || s == -4) {
      out = s >= 0 ? s : -1;
    } else if (s == -2) {
      if (types[i] != 'E' && g->xstat <= XSTAT_UNBND) {
        report(ZQERR_INTERNAL_ERROR);
        return md;
      }
      out = -1;
    } else if (s == -3) {
      if (g->xstat > XSTAT_UNBND) {
        report(ZQERR_INTERNAL_ERROR);
        return md;
      }
      out = -1;
    }
    md->sol->rbas[i] = out;
  }
  report(0);
  return md;
}

// Writes the MPS file on each successful conversion; bits 1, 2 and 4 of flags add the text model,
// the basis file and the basic columns in MPS form. A name that does not fit or a failed
// conversion ends the export without a file, and no code goes back to the caller.
void fwrite_glp(glp *g, const char *name, int k, int flags) {
  if (!dumps_on(g)) return;
  char base[kNameSize];
  if (spx_export_name(g, name, k, base, kNameSize)) return;
  int rc = 0;
  ZQmodel *md = glp2model(g, &rc);
  if (rc == 0 && md) {
    ZQmodel *lm = g->model;
    int lv = g->prtfg;
    std::string path = std::string(base) + ".mps";
    ZQwriteMPSFile(md, path.c_str(), 0);
    ZQlogmod(lm, lv, "\n");
    ZQlogmod(lm, lv, "\n** Exported the model as %s", path.c_str());
    if (flags & 1) {
      path = std::string(base) + ".tvf";
      ZQwriteTARVOFile(md, path.c_str());
      ZQlogmod(lm, lv, "\n** Exported the model as %s", path.c_str());
    }
    if (flags & 2) {
      path = std::string(base) + ".bas";
      // The second format code is tried only if the first call returns nonzero, and the message
      // appears if either one succeeds.
      if (ZQwriteBasis(md, path.c_str(), -1) == 0 || ZQwriteBasis(md, path.c_str(), 1) == 0)
        ZQlogmod(lm, lv, "\n** Exported the binary basis as %s", path.c_str());
    }
    if (flags & 4) {
      path = std::string(base) + "_bas.mps";
      if (ZQwriteBasis(md, path.c_str(), -2) == 0 || ZQwriteBasis(md, path.c_str(), 2) == 0)
        ZQlogmod(lm, lv, "\n** Exported the basic columns in MPS file %s", path.c_str());
    }
    ZQlogmod(lm, lv, "\n");
  }
  // Stands outside the rc test because glp2model can hand back a model together with an error.
  if (md) ZQdeleteModel(&md);
}

// Needs dumpglp in addition to the dump bits that fwrite_glp tests, and writes the MPS file alone.
void spx_export_glp(glp *g, const char *name, int k) {
  if (g && g->dumpglp) fwrite_glp(g, name, k, 0);
}

// Writes the model from the row-wise copy, so comparing it with the column-wise export can show
// where the two copies differ. A missing row copy is an error even with the dump bits off; with
// the copy present and the bits off, the return is 0 and nothing is written.
int fwrite_glprow(glp *g, const char *name, int k) {
  if (!g->row) {
    ZQlogmod(g->model, 1, "\nGLP row structure is not ready.");
    return ZQERR_ILLEGAL_NULL_POINTER;
  }
  if (!dumps_on(g)) return 0;
  char base[kNameSize];
  if (int rc = spx_export_name(g, name, k, base, kNameSize)) return rc;
  std::string path = std::string(base) + "_row.tvf";
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) return ZQERR_CANNOT_OPEN_FILE;
  // The file is open from here on, so each early return has to close it first.
  if (g->objsense != 1 && g->objsense != -1) {
    std::fclose(f);
    return ZQERR_BAD_OBJECTIVE_SENSE;
  }
  std::fputs(g->objsense == 1 ? "MINIMIZE\n" : "MAXIMIZE\n", f);
  // At "%+.16f" a value of -1e30 takes 49 characters: the sign, 31 digits, the point and 16
  // decimals. The forced sign lets the terms follow each other as a sum without a separate
  // operator.
  char v[64], c[16];
  for (int j = 0; j < g->n; ++j) {
    if (g->objv[j] == 0) continue;
    std::snprintf(v, sizeof v, "%+.16f", g->objv[j]);
    std::snprintf(c, sizeof c, "C%07d", j);
    std::fprintf(f, "   %s %s\n", v, c);
  }
  if (g->objconst != 0) {
    std::snprintf(v, sizeof v, "%+.16f", g->objconst);
    std::fprintf(f, "   %s\n", v);
  }
  std::fputs("\nSUBJECT TO\n", f);
  // Spacing of doubles at 1.0; the slack coefficients below must match +1 or -1 this closely.
  const double eps = 2.220446049250313e-16;
  for (int i = 0; i < g->m; ++i) {
    std::fprintf(f, "R%07d)", i);
    const lu_spcol &r = g->row[i];
    for (int e = 0; e < r.len; ++e) {
      std::snprintf(v, sizeof v, "%+.16f", r.val[e]);
      std::snprintf(c, sizeof c, "C%07d", r.ind[e]);
      std::fprintf(f, "   %s %s\n", v, c);
    }
    // The relation is rebuilt from the slack: coefficient +1 on [0, inf) gives '<', -1 gives '>',
    // and bounds [0, 0] give '=' whatever the coefficient. An empty slack column counts as
    // coefficient 0 and so can only pass as '='. Unlike row_type, this test also requires a lower
    // bound of 0.
    const int s = g->n + i;
    double coef = g->col[s].len > 0 ? g->col[s].val[0] : 0;
    char rel;
    if (std::fabs(coef - 1) <= eps && g->cub[s] >= g->inf && g->clb[s] == 0)
      rel = '<';
    else if (std::fabs(coef + 1) <= eps && g->cub[s] >= g->inf && g->clb[s] == 0)
      rel = '>';
    else if (g->clb[s] == 0 && g->cub[s] == 0)
      rel = '=';
    else {
      std::fclose(f);
      return ZQERR_BAD_CONSTRAINT_TYPE;
    }
    std::snprintf(v, sizeof v, "%+.16f", g->rhs[i]);
    std::fprintf(f, "   %c %s \n", rel, v);
  }
  std::fputs("\nEND\n", f);
  for (int j = 0; j < g->n; ++j) {
    std::snprintf(c, sizeof c, "C%07d", j);
    if (g->clb[j] <= -g->inf && g->cub[j] >= g->inf) {
      std::fprintf(f, "FREE %8s\n", c);
      continue;
    }
    // An infinite lower bound is written as -1e30. A zero lower bound, or an upper bound of 1e30
    // or more, gets no line.
    if (g->clb[j] <= -g->inf) {
      std::snprintf(v, sizeof v, "%+.16f", -1e30);
      std::fprintf(f, "SLB   %8s %s\n", c, v);
    } else if (g->clb[j] != 0) {
      std::snprintf(v, sizeof v, "%+.16f", g->clb[j]);
      std::fprintf(f, "SLB   %8s %s\n", c, v);
    }
    if (g->cub[j] < 1e30) {
      std::snprintf(v, sizeof v, "%+.16f", g->cub[j]);
      std::fprintf(f, "SUB   %s %s\n", c, v);
    }
  }
  // The loop below reads cflag, so the integer marks have to be set before it.
  if (!(g->state & GLP_STATE_INTMARKED)) zqi_mark_int(g);
  for (int j = 0; j < g->n; ++j) {
    if (!(g->cflag[j] & (CFLAG_BINARY | CFLAG_GENINT))) continue;
    std::snprintf(c, sizeof c, "C%07d", j);
    // The bounds decide the keyword, not the flag: exactly [0, 1] is written as INT, and a flagged
    // column with other bounds, say [0, 5], as GIN.
    std::fprintf(f, g->clb[j] == 0 && g->cub[j] == 1 ? "INT  %8s\n" : "GIN  %8s\n", c);
  }
  std::fclose(f);
  return 0;
}

void fwrite_svec(const svec *v, int n, const char *path, const char *mode) {
  dump_out o(path, mode);
  if (!o.f || !v) return;
  std::vector<double> d;
  dense(v, n, d);
  std::fputs("\n", o.f);
  for (int i = 0; i < n; ++i) std::fprintf(o.f, "%5d %20.11e\n", i, d[i]);
  std::fputs("\n", o.f);
}

void fwrite_svec2(const svec *a, const svec *b, int n, const char *path, const char *mode) {
  dump_out o(path, mode);
  if (!o.f || !a || !b) return;
  std::vector<double> x, y;
  dense(a, n, x);
  dense(b, n, y);
  std::fputs("\n", o.f);
  for (int i = 0; i < n; ++i) std::fprintf(o.f, "%5d %20.11e %20.11e\n", i, x[i], y[i]);
  std::fputs("\n", o.f);
}

// type must match the real element type, since the pointer is cast on its word: 'e' for double,
// 'd' for int, 'c' for char. Another letter stops the loop at the first element and leaves just
// the two line breaks.
void fwrite_fvec(const void *a, int n, const char *path, const char *mode, char type) {
  // Tested before the stream is opened, so a null array does not truncate an existing file.
  if (!a) return;
  dump_out o(path, mode);
  if (!o.f) return;
  std::fputs("\n", o.f);
  for (int i = 0; i < n; ++i) {
    if (type == 'e')
      std::fprintf(o.f, "%5d, %20.11e\n", i, static_cast<const double *>(a)[i]);
    else if (type == 'd')
      std::fprintf(o.f, "%5d, %20d\n", i, static_cast<const int *>(a)[i]);
    else if (type == 'c')
      std::fprintf(o.f, "%5d, %8c\n", i, static_cast<const char *>(a)[i]);
    else
      break;
  }
  std::fputs("\n", o.f);
}

void fwrite_dvec(const double *a, int n, const char *path, const char *mode) {
  fwrite_fvec(a, n, path, mode, 'e');
}
void fwrite_ivec(const int *a, int n, const char *path, const char *mode) {
  fwrite_fvec(a, n, path, mode, 'd');
}
void fwrite_cvec(const char *a, int n, const char *path, const char *mode) {
  fwrite_fvec(a, n, path, mode, 'c');
}

void fwrite_string(const char *text, const char *path, const char *mode) {
  if (!text) return;
  dump_out o(path, mode);
  if (o.f) std::fputs(text, o.f);
}

// Prints a comma-separated table: heading lines with one value per basis position, then one line
// per column j with its reduced cost, status and the column solved through the current factors.
// svec_a and svec_b serve as scratch space and lose their contents.
void fwrite_tableau(glp *g, const char *path, const char *mode) {
  if (!dumps_on(g)) return;
  dump_out o(path, mode);
  if (!o.f) return;
  FILE *f = o.f;
  const int m = g->m, N = g->n + g->m;
  std::fprintf(f, "\n %s after iter=%g, out=%d(%d), in=%d, mrat=%f, phase=%d, pivnorm=%g\n",
               g->dualmode ? "dsim" : "psim", g->iter, g->vleave, g->pivi, g->pivj, g->mrat,
               g->dualphase, g->pivnorm);
  auto row_i = [&](const char *label, auto value) {
    std::fprintf(f, "  , , ,      %13s", label);
    for (int p = 0; p < m; ++p) value(p);
    std::fputs("\n", f);
  };
  std::vector<double> m4;
  dense(g->svec_m4, m, m4);
  row_i("  row_i:", [&](int p) { std::fprintf(f, ",%13d", p); });
  row_i(" rbas_i:", [&](int p) { std::fprintf(f, ",%13d", g->rbas[p]); });
  row_i("   rhsf:", [&](int p) { std::fprintf(f, ",%13c", g->rhsf[p]); });
  row_i(" lb_i:", [&](int p) { std::fprintf(f, ",%13g", g->clb[g->rbas[p]]); });
  // In dual phase 1 the values are taken from svec_m4 instead of xbar.
  row_i(" xbar_i:",
        [&](int p) { std::fprintf(f, ",%13g", g->dualphase == 1 ? m4[p] : g->xbar[p]); });
  row_i(" ub_i:", [&](int p) { std::fprintf(f, ",%13g", g->cub[g->rbas[p]]); });
  if (g->dweight) row_i("rnorm_i:", [&](int p) { std::fprintf(f, ",%13g", g->dweight[p]); });
  std::fprintf(f, "%3s, %13s, %3s, %c", "itr", "rdc", "bas", 'd');
  for (int p = 0; p < m; ++p) std::fprintf(f, ",%13s", "-------------");
  std::fputs("\n", f);
  std::vector<double> nm, col;
  dense(g->svec_nm, N, nm);
  int saved = g->xstat;
  // computeFtran runs under this status for the whole loop. The saved value goes back after it, so
  // a return added in between would leave the record with a wrong status.
  g->xstat = XSTAT_OPT;
  svec *b = g->svec_b, *a = g->svec_a;
  for (int j = 0; j < N; ++j) {
    int s = g->cbas[j];
    char mark = ' ';
    // Marks the reduced costs that violate dual feasibility. With ceps = 1e-6, rdc = -0.02 gets
    // 'M' at status -1 or -3 and stays blank at -2; rdc = 0.02 gets 'P' at -2 or -3.
    if (g->rdc[j] > g->ceps && (s == -2 || s == -3)) mark = 'P';
    if (g->rdc[j] < -g->ceps && (s == -1 || s == -3)) mark = 'M';
    std::fprintf(f, "%3d, %13g, %3d, %c", j, g->rdc[j], s, mark);
    const lu_spcol &c = g->col[j];
    b->nnz = c.len;
    for (int e = 0; e < c.len; ++e) {
      b->ind[e] = c.ind[e];
      b->val[e] = c.val[e];
    }
    a->nnz = 0;
    computeFtran(g, b, a);
    dense(a, m, col);
    for (int p = 0; p < m; ++p) std::fprintf(f, ",%13g", col[p]);
    std::fprintf(f, ",%13g\n", nm[j]);
  }
  g->xstat = saved;
}

namespace {

// Recomputes the basic values through the factors and prints them beside the updated ones, so
// drift shows up per row. Normally that is B^-1 (b - N x_N) against xbar; for rlist or dual phase
// 1 it is a sum of dual infeasible columns against svec_m4. Overwrites svec_a and svec_b.
void rhs_check(glp *g, const char *path, const char *mode, bool rlist) {
  if (!dumps_on(g)) return;
  // Any mode other than "w" or "a", null included, sends the output to stdout even if a path is
  // given. With "w" or "a" a null path prints nothing, unlike in dump_out.
  bool to_file = mode && (std::strcmp(mode, "w") == 0 || std::strcmp(mode, "a") == 0);
  FILE *f = to_file ? open_dump(path, mode) : stdout;
  if (!f) return;
  const int m = g->m, N = g->n + g->m;
  bool phase1 = rlist || g->dualphase == 1;
  svec *v = g->svec_a;
  for (int i = 0; i < m; ++i) v->val[i] = phase1 ? 0.0 : g->rhs[i];
  // Marks val as dense; the loop above has set all m entries, so nothing from an earlier use
  // remains.
  v->nnz = -1;
  for (int j = 0; j < N; ++j) {
    int s = g->cbas[j];
    double w = 0;
    if (phase1) {
      // The weight is subtracted below: rdc = -0.5 at status -1 gives w = -1, so the column's
      // entries are added to the right-hand side, while rdc = 0.5 at -3 gives w = 1 and takes them
      // off. Status -2 contributes nothing here.
      if ((s == -1 || s == -3) && g->rdc[j] < -g->ceps) w = -1;  // the column is added
      if (s == -3 && g->rdc[j] > g->ceps) w = 1;
    } else {
      // Columns nonbasic at a bound are moved to the right-hand side, the others count as zero.
      // With rhs 10, a coefficient of 2 and a lower bound of 3, the row is left with 4.
      w = (s == -1 || s == -4) ? g->clb[j] : (s == -2 ? g->cub[j] : 0.0);
    }
    if (w == 0) continue;
    const lu_spcol &c = g->col[j];
    for (int e = 0; e < c.len; ++e) v->val[c.ind[e]] -= w * c.val[e];
  }
  g->svec_b->nnz = 0;
  ZQI_lu_ftran(g, v, g->svec_b, 0);
  std::vector<double> x, m4;
  dense(g->svec_b, m, x);
  dense(g->svec_m4, m, m4);
  std::fprintf(f, "\n\n%6s, %6s, %6s, %6s, %16s, %16s, %16s, %16s, %16s, %16s, 0\n", "ITER", "ROW",
               "CBAS", "RHSF", "RNORM", "LOWER", "UPPER", rlist ? "COMPUTED_RLIST" : "COMPUTED_RHS",
               rlist ? "UPDATED_RLIST" : "UPDATED_RHS", "DIFFER");
  double cum = 0;
  for (int i = 0; i < m; ++i) {
    int j = g->rbas[i];
    double u = phase1 ? m4[i] : g->xbar[i];
    // In the phase 1 case the final flag tests the recomputed value against zero, although the
    // LOWER and UPPER columns still print the variable's own bounds.
    double lo = phase1 ? 0 : g->clb[j], hi = phase1 ? 0 : g->cub[j];
    bool ok = !(x[i] < lo - g->reps || x[i] > hi + g->reps);
    double d = x[i] - u;
    // Running sum of squares, so the last row carries the total: differences of 3e-8 and 4e-8 end
    // at 2.5e-15.
    cum += d * d;
    std::fprintf(f, "%6g, %6d, %6d, %6c, %16.8e, %16.8e, %16.8e, %16.8e, %16.8e, %16.8e, %d",
                 g->iter, i, j, g->rhsf[i], g->dweight ? g->dweight[i] : 0.0, g->clb[j], g->cub[j],
                 x[i], u, d, ok ? 1 : 0);
    std::fprintf(f, " CUMERR=%16.8e\n", cum);
  }
  std::fflush(f);
  if (to_file) std::fclose(f);
}

}  // namespace

void fwrite_rhs(glp *g, const char *path, const char *mode) { rhs_check(g, path, mode, false); }
void fwrite_rlist(glp *g, const char *path, const char *mode) { rhs_check(g, path, mode, true); }

// Lists each column with its cost, shift, reduced cost and bounds, classifies it by the tolerance
// t, and ends with counts and two objective values that are summed anew from the listed data.
void fwrite_rdc(glp *g, const char *path, const char *mode) {
  if (!dumps_on(g)) return;
  dump_out o(path, mode);
  if (!o.f) return;
  FILE *f = o.f;
  // The tolerance follows the scaling of the costs: ceps = 1e-6 with oscal = 0.5 applied and bigm
  // = 1000 in force becomes 5e-4.
  double t = g->ceps;
  if (g->oprf_b[4]) t *= g->oscal;
  if (spx_record_npinf(g) != 0) t *= g->bigm;
  // The dual keeps its shifts in refw, the primal in shift. Either may be null, which reads as a
  // shift of zero.
  const double *sv = g->dualmode ? g->refw : g->shift;
  std::fprintf(f,
               "%6s, %6s, %6s, %16s, %16s, %16s, %6s, %16s, %16s, %16s, %16s, <ceps=%e>, CEPS=%e\n",
               "iter", "j", "i", "objv[j]", "shift[j]", "rdc[j]", "rhsf[i]", "clb[j]", "rhs1[i]",
               "cub[j]", "cycc[j]", g->ceps, g->bigm * g->ceps);
  int nerr = 0, npi = 0, ndi = 0;
  double sum = 0, truobj = 0, curobj = 0;
  const int N = g->n + g->m;
  for (int j = 0; j < N; ++j) {
    int p = g->cbas[j];
    double s = sv ? sv[j] : 0.0, d = g->rdc[j];
    // The first character is '%' for a shifted cost and '+' otherwise. The second stays '0' for a
    // nonbasic column without a violation, and is replaced by a class letter or digit below.
    char tag[3] = {s == 0 ? '+' : '%', '0', 0};
    if (p >= 0) {
      const char *kind = "basic";
      // A basic column should have a zero reduced cost. This test comes first, so a column that
      // fails it is counted in nerr and not also as primal infeasible.
      if (std::fabs(d) > t) {
        tag[1] = g->rhsf[p];
        kind = "ERROR";
        ++nerr;
      } else if (g->xbar[p] - g->cub[j] > g->reps) {
        tag[1] = 'A';
        ++npi;
      } else if (g->clb[j] - g->xbar[p] > g->reps) {
        tag[1] = 'B';
        ++npi;
      } else {
        tag[1] = 'F';
      }
      std::fprintf(
          f, "%6g, %6d, %6d, %16.8e, %16.8e, %16.8e, %6s, %16.8e, %16.8e, %16.8e, %16.8e, %s\n",
          g->iter, j, p, g->objv[j], s, d, tag, g->clb[j], g->xbar[p], g->cub[j],
          g->refw ? g->refw[j] : -9999.99, kind);
      truobj += g->objv[j] * g->xbar[p];
      curobj += g->dualmode ? (g->objv[j] + s) * g->xbar[p] : g->xbar[p];
    } else {
      if (p == -1 && d < -t) {
        tag[1] = '1';
        sum += -d;
      } else if (p == -2 && (d > t || (g->dualphase == 3 && d < -t))) {
        tag[1] = '2';
        sum += d;
      } else if (p == -3 && std::fabs(d) > t) {
        tag[1] = '3';
        sum += std::fabs(d);
      }
      // Works because each violation branch above replaces the initial '0'.
      if (tag[1] != '0') ++ndi;
      std::fprintf(
          f,
          "%6g, %6d, %6d, %16.8e, %16.8e, %16.8e, %6s, %16.8e, %16.8e, %16.8e, %16.8e, nonbasic\n",
          g->iter, j, p, g->objv[j], s, d, tag, g->clb[j], 0.0, g->cub[j],
          g->refw ? g->refw[j] : -9999.9);
      // truobj uses the plain costs with the bounds in cub0 and clb0; in the dual, curobj uses
      // cost plus shift with the working bounds. Cost 2, shift 0.1, cub0 = 4 and cub = 5 add 8 to
      // truobj and 10.5 to curobj. Status -3 adds nothing to either.
      if (p == -2) {
        truobj += g->objv[j] * g->cub0[j];
        curobj += g->dualmode ? (g->objv[j] + s) * g->cub[j] : g->cub[j];
      } else if (p != -3) {
        truobj += g->objv[j] * g->clb0[j];
        curobj += g->dualmode ? (g->objv[j] + s) * g->clb[j] : g->clb[j];
      }
    }
  }
  // Sum of squares without a root; it stays 0 unless per is set and refw exists.
  double cyc = 0;
  if (g->per && g->refw)
    for (int j = 0; j < N; ++j) cyc += g->refw[j] * g->refw[j];
  std::fprintf(f, "phase=%d, numerr=%d, numpinf=%d, numdinf=%d\n", g->dualphase, nerr, npi, ndi);
  std::fprintf(f, "sumdinf=%16.8e\n", sum);
  std::fprintf(f, "truobj=%16.8e\n", truobj);
  std::fprintf(f, "curobj=%16.8e\n", curobj);
  std::fprintf(f, "cyccnorm=%16.8e (perturb=%d)\n", cyc, g->per);
}
