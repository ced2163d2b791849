// The working copy one reformulation call operates on: the steering
// parameters, the flags that decide the class, the variable and row arrays,
// the working matrices, the linear and quadratic triplet lists of the
// sub-model, the cone blocks and the substitution records. Created from the
// given model at the start of the call and dropped at its end; only the
// start values and the perspective list pass on to the sub-model.
#pragma once

#include <cstdio>
#include <vector>

#include "foundation/lt_time.h"

struct ZQmodel;
struct ZQpersp_data;

// Bits of the reformulation level.
enum {
  QPR_BOUND_TIGHTEN = 1,
  QPR_ROW_TYPE = 2,
  QPR_SINGLETON_BOUNDS = 4,
  QPR_EQ_TO_OBJ = 8,
  QPR_EQ_TO_ROW = 16,
};
// Debug log bits of the global print level.
enum { QPR_LOG_BIT = 0x4000, QPR_LOG_OFF_BIT = 0x10000 };

constexpr double QP_INF = 1e30;
constexpr double QP_EPS = 2.220446049250313e-16;  // 2^-52
constexpr int QP_MAX_BLOCK = 1000;                // largest dense block

// Substitution record kinds (a kind >= 0 names the receiving row).
enum { QREC_ROW_TYPE = -2, QREC_OBJECTIVE = -1 };

struct qp_work {
  ZQmodel *model = nullptr;  // the given model
  // parameters
  int level = 31;          // reformulation level bits
  double flttol = 1e-10;   // fixed-variable and margin tolerance
  double feastol = 1e-6;   // smallest written decomposition coefficient
  double tau = 1e-4;       // splitting tolerance max(1e-4, feastol)
  int persp = 1;           // perspective reform parameter
  std::FILE *log = nullptr;  // debug log, null when off
  lt_time start{};           // start stamp of the call
  // class flags
  bool convex = true, cone = true, linear = false, infeasible = false;
  int *cls = nullptr;      // caller's class variable (may be null)
  // objective
  int sense = 1;           // 1 minimise, -1 maximise
  double objconst = 0.0;
  // variables (nvars = cost.size())
  int nvars0 = 0;                  // the given model's columns
  std::vector<int> clen;           // [nvars0] working column length
  std::vector<double> cost, lb, ub, x0;  // x0 empty without a start point
  std::vector<char> mark;          // [nvars0] in a quadratic term or semidefinite block
  std::vector<int> indmap;         // [nvars0] indicator + 1, 0 none
  std::vector<double> onval;       // [nvars0] value when switched on
  int nind = 0;                    // variables with an indicator
  // rows (ncons = rtype.size())
  int ncons0 = 0;
  std::vector<char> rtype;
  std::vector<double> rhs;
  std::vector<int> row_rec;        // [ncons0] record naming the row, -1 none
  // working column-wise copy (starts from the model's, lengths clen)
  std::vector<int> cbeg, crow;
  std::vector<double> cval;
  // row-wise copy
  std::vector<int> rbeg, rlen, rcol;
  std::vector<double> rval;
  // linear triplets of the sub-model (row -1: deleted)
  std::vector<int> arow, acol;
  std::vector<double> aval;
  std::vector<int> lin_beg, lin_len;  // [ncons0] each row's own range in the list
  size_t lin_end0 = 0;                // list length before the quadratic analysis
  // quadratic triplets (row -1 objective) and cone blocks over them
  std::vector<int> qrow, qc1, qc2;
  std::vector<double> qval;
  std::vector<int> cone_beg{0};    // begins; cone_beg.size() == cone_type.size() + 1
  std::vector<char> cone_type;
  std::vector<int> union_var, union_blk;
  // substitution records
  std::vector<int> rec_kind, rec_row, rec_col;
  std::vector<double> rec_fac;
  // perspective
  ZQpersp_data *plist = nullptr;   // list for cuts, null none
  int persp_mark = 0;

  int nvars() const { return static_cast<int>(cost.size()); }
  int ncons() const { return static_cast<int>(rtype.size()); }
  int ncone() const { return static_cast<int>(cone_type.size()); }
  bool fixed(int j) const { return ub[j] - lb[j] < flttol; }
  int add_var(double c, double l, double u, double s);
  int add_row(char type, double b);
  void add_lin(int r, int c, double v) { arow.push_back(r), acol.push_back(c), aval.push_back(v); }
  void add_quad(int r, int a, int b, double v) {
    qrow.push_back(r), qc1.push_back(a), qc2.push_back(b), qval.push_back(v);
  }
  int last_cone_end() const { return cone_beg.empty() ? 0 : cone_beg.back(); }
  void close_cone(char type);        // closes the triplets since the last block
  // ends the call for want of convexity or cone form (class none)
  bool stopped = false;
  void reject() { convex = cone = false; stopped = true; }
};

// Debug log line: "Line %5d: " and the text, flushed at once.
void qp_log(qp_work &w, int line, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
#define QPLOG(w, ...) qp_log((w), __LINE__, __VA_ARGS__)
// Opens "gopquadsub.log" style files only as regular files, never through a link.
std::FILE *qp_open_log(const char *name);

// The quadratic block of model row `row` (-1 objective) with terms, -1 none.
int qp_model_qblock(const ZQmodel *m, int row);

// Phases.
int qp_analyse_objective(qp_work &w);
int qp_analyse_rows(qp_work &w);
int qp_assemble_and_load(qp_work &w, ZQmodel **sub);
