// Solution report and plain solution file of a solved model.
#include "io/solution_files.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "env/env.h"
#include "foundation/lt_time.h"
#include "io/file_error.h"
#include "model/model.h"
#include "model/model_names.h"
#include "tarvo.h"

// The MIP slack query comes through the hook table; without it a MIP report
// has no row lines, as when the query refuses.

namespace {

// A value column: exponent form from 1e11 on, else 9 decimals.
std::string value_text(double v) {
  // The test against 1.0 keeps the logarithm away from zero and small values. 99999999999.5 still
  // prints with 9 decimals and 1e11 switches to the exponent form, so with its sign a finite value
  // fits in 22 characters and the "%.22s" in the row lines cuts nothing off.
  char b[64];
  const double a = std::fabs(v);
  if (a > 1.0 && std::log10(a) >= 11.0)
    std::snprintf(b, sizeof b, "%22.14e", v);
  else
    std::snprintf(b, sizeof b, "%22.9f", v);
  return b;
}

int param_int(ZQmodel *m, int id, int *v) { return model_get_int_param(m, id, v); }

// Writes one report for one model. run() fills the sizes, lookup tables, label and name width,
// opens the file, and then lets the label choose continuous_body() or mip_body(). Both bodies
// print through out() and return an error code, while stop_ tells run() whether the matrix section
// may still follow. Use an object for a single run.
class Report {
 public:
  Report(ZQmodel *m, int kind) : m_(m), kind_(kind) {}
  // run() closes the file itself and clears fp_; this covers an exception, such as a failed
  // allocation, that leaves run() while the file is open.
  ~Report() {
    if (fp_) std::fclose(fp_);
  }
  int run(const char *path);

 private:
  // Needs an open fp_. The format attribute counts the implicit this as argument 1, hence 2 and 3.
  void out(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(fp_, fmt, ap);
    va_end(ap);
  }
  // Fills with blanks on the right up to w_. A longer string comes back whole, so it shifts its
  // line instead of losing characters.
  std::string pad(const std::string &s) const {
    return s.size() >= static_cast<size_t>(w_)
               ? s
               : s + std::string(static_cast<size_t>(w_) - s.size(), ' ');
  }
  // Only a null name gets the generated form: column 3 becomes C0000003 with the defaults. An
  // empty name is returned as it is.
  std::string colname(int j, const char *fmt = "C%07d", int shift = 0) const {
    const char *nm = model_col_name(m_, j);
    if (nm) return nm;
    char b[32];
    std::snprintf(b, sizeof b, fmt, j + shift);
    return b;
  }
  // The caller picks format and shift, because the sections number unnamed rows differently: for
  // row 0 the range table gives R2 and the continuous body R0000000.
  std::string rowname(int i, const char *fmt, int shift) const {
    const char *nm = model_row_name(m_, i);
    if (nm) return nm;
    char b[32];
    std::snprintf(b, sizeof b, fmt, i + shift);
    return b;
  }
  void decide_label();
  void banner();
  int continuous_body();
  int mip_body();
  void posd_section();
  int ranges();

  ZQmodel *m_;
  int kind_;
  FILE *fp_ = nullptr;
  // Columns, rows, width of the name column, and log level. run() sets them before a body reads
  // them.
  int n_ = 0, m_rows_ = 0, w_ = 13, v_ = 0;
  // Stays 0 when the model has no block array, even if its block count is set, so a test for a
  // positive value also guards access to the blocks.
  int nposd_ = 0;
  std::string label_;
  // Selects the ipm_ status and arrays of the solution instead of the main ones.
  bool ipm_mode_ = false;
  // Block, row and column of the matrix entry each model column stands for, or -1 for a column
  // outside the blocks. They are sized only when nposd_ is positive.
  std::vector<int> posd_b_, posd_i_, posd_j_;
  // Zero-filled by run(), so a value that is not retrieved prints as 0 in the MIP tables.
  std::vector<double> dj_, slack_, y_;
  bool stop_ = false;  // the body ended early: nothing more but the closing lines
};

// The tests run from weakest to strongest and the last hit wins: a model with both quadratic and
// conic terms is CONIC, or MICONIC for kind 1. A kind 1 model with no nonzeros and none of these
// terms keeps an empty label, which run() reports as an unknown model. nposd_ must be set before
// this is called.
void Report::decide_label() {
  const bool nlp = m_->nnlp_nnz + m_->nnlp_obj_nnz >= 1;
  const bool qc = m_->nqc_nnz >= 1;
  const bool conic = m_->ncone_nnz + nposd_ >= 1;
  if (kind_ == 1) {
    label_ = m_->nnz >= 1 ? "MILP" : "";
    if (nlp) label_ = "MINLP";
    if (qc) label_ = "MIQC";
    if (conic) label_ = "MICONIC";
  } else {
    label_ = kind_ == 2 ? "LP_IPM" : "LP";
    if (nlp) label_ = "NLP";
    if (qc) label_ = "QC";
    if (conic) label_ = "CONIC";
  }
}

void Report::banner() {
  int date = 0;
  double time = 0;
  ZQdateNow(&date, &time);
  char version[256] = "", build[1024] = "";
  ZQgetVersionInfo(version, build);
  std::string b;
  // The build text may span several lines; a "* " after each newline keeps them all inside the
  // starred banner.
  for (const char *c = build; *c; ++c) {
    b += *c;
    if (*c == '\n') b += "* ";
  }
  out("* -----------------------------------------------------------------");
  out("\n*                    SOLUTION REPORT                               ");
  out("\n*                    %08d:%.3f                                    ", date, time);
  out("\n* TARVO API Version %s built on %s\n*", version, b.c_str());
  out("\n* -----------------------------------------------------------------");
  out("\n* \n");
}

// Adds the two sensitivity tables, and only for report style 2; for other styles it returns 0
// without output. Failing to read the style sets stop_, which also drops the matrix section,
// whereas a failed range query leaves stop_ alone.
int Report::ranges() {
  int style = 0;
  if (int rc = param_int(m_, ZQ_IPARAM_SOL_REPORT_STYLE, &style)) {
    stop_ = true;
    return rc;
  }
  if (style != 2) return 0;
  // One pair of arrays serves both queries, so each has room for columns and rows together, and
  // the second query reuses what the first filled.
  std::vector<double> dec(static_cast<size_t>(n_ + m_rows_)),
      inc(static_cast<size_t>(n_ + m_rows_));
  double t0 = lt_tic_cputime();
  int rc = ZQgetObjectiveRanges(m_, dec.data(), inc.data());
  if (rc == 0) {
    out("\n*\n* OBJECTIVE COEFFICIENT RANGES (%g secs)\n*\n", lt_tic_cputime() - t0);
    out("* %s %22s   %22s   %22s\n", pad("").c_str(), "CURRENT", "ALLOWABLE", "ALLOWABLE");
    out("* %s %22s   %22s   %22s\n*\n", pad("VARIABLES").c_str(), "COEFF.", "DECREASE", "INCREASE");
    for (int j = 0; j < n_; ++j)
      out("* %s %22g   %22g   %22g\n", pad(colname(j)).c_str(), m_->cost[j],
          dec[static_cast<size_t>(j)], inc[static_cast<size_t>(j)]);
  }
  t0 = lt_tic_cputime();
  // rc is replaced here: a failed objective query costs only its own table, and the result of the
  // function comes from the right-hand side query.
  rc = ZQgetConstraintRanges(m_, dec.data(), inc.data());
  if (rc) return rc;
  out("\n*\n* RIGHTHAND SIDE RANGES (%g secs)\n*\n", lt_tic_cputime() - t0);
  out("* %s %22s   %22s   %22s\n", pad("").c_str(), "CURRENT", "ALLOWABLE", "ALLOWABLE");
  out("* %s %22s   %22s   %22s\n*\n", pad("CONSTRAINTS").c_str(), "RHS", "DECREASE", "INCREASE");
  for (int i = 0; i < m_rows_; ++i)
    out("* %s %22g   %22g   %22g\n", pad(rowname(i, "R%-7d", 2)).c_str(), m_->rhs[i],
        dec[static_cast<size_t>(i)], inc[static_cast<size_t>(i)]);
  return 0;
}

// Prints heading, objective, columns and rows of a continuous solution. When gopsol is present it
// supplies status, counters, time and objective, while the variable, slack and dual values still
// come from sol.
int Report::continuous_body() {
  ZQsol *s = m_->sol;
  int status = ipm_mode_ ? s->ipm_status : s->model_status;
  if (m_->gopsol) status = m_->gopsol->GOPstatus;
  // 0 stands for a solution with statistics, 1 for infeasible, 2 for unbounded. Any other status
  // ends the body here, before the problem name is written.
  int cls;
  if (status == 1 || status == 2 || status == 5 || status == 8)
    cls = 0;
  else if (status == 3 || status == 9)
    cls = 1;
  else if (status == 4)
    cls = 2;
  else {
    stop_ = true;
    return 2321;
  }
  if (m_->title && m_->title[0])
    out("* PROBLEM NAME     %s\n* \n", m_->title);
  else
    out("* PROBLEM NAME\n* \n");
  double bar, nlp, sim, obj;
  int secs;
  if (m_->gopsol) {
    bar = m_->gopsol->bar_iter;
    nlp = m_->gopsol->nlp_iter;
    sim = m_->gopsol->sim_iter;
    obj = m_->gopsol->gop_obj;
    secs = static_cast<int>(m_->gopsol->tot_time);
  } else {
    bar = s->bar_iter;
    nlp = s->nlp_iter;
    sim = s->sim_iter;
    obj = s->pobj;
    secs = lt_get_sec(s->solve_time);
  }
  if (cls == 0) {
    // Status 5 belongs to this class too but matches neither heading, so its report goes straight
    // to the counters.
    if (status == 8)
      out("*   %s LOCAL OPTIMUM FOUND\n* \n", label_.c_str());
    else if (status == 1 || status == 2)
      out("*   %s GLOBAL OPTIMUM FOUND\n* \n", label_.c_str());
    out("*   ITERATIONS BY SIMPLEX METHOD = %11.0f\n", sim);
    out("*   ITERATIONS BY BARRIER METHOD = %11.0f\n", bar);
    out("*   ITERATIONS BY NLP METHOD     = %11.0f\n", nlp);
    out("*   TIME ELAPSED (s)             = %11d\n* \n", secs);
  } else if (cls == 1) {
    out("*   %s SOLUTION INFEASIBLE\n* \n", label_.c_str());
  } else {
    out("*   %s SOLUTION UNBOUNDED\n* \n", label_.c_str());
  }
  out("*   OBJECTIVE FUNCTION VALUE\n* \n");
  out("*    1)      %s\n* \n", value_text(obj).c_str());

  const double *djsrc = ipm_mode_ ? s->ipm_dj : s->dj;
  // A model without columns has no reduced costs to miss, so a null array there must not turn the
  // row duals into NON.
  bool duals = djsrc != nullptr || n_ == 0;
  if (duals && n_ > 0) std::memcpy(dj_.data(), djsrc, sizeof(double) * static_cast<size_t>(n_));
  // Basis words appear only for kind 0 with the plain LP label, so an NLP, QC, CONIC or
  // interior-point report has none. A null status array is accepted only when there are no
  // entries, since the loops below index it directly.
  const bool basis = kind_ == 0 && label_ == "LP" && s->basic_status != ZQ_STATUS_UNLOADED &&
                     (n_ == 0 || s->cbas) && (m_rows_ == 0 || s->rbas);
  if (basis)
    out("* %s %22s   %22s  %22s\n\n", pad("VARIABLES").c_str(), "VALUE", "REDUCED COST",
        "BASIS STATUS");
  else if (nposd_ == 0)
    out("* %s %22s   %22s   \n\n", pad("VARIABLES").c_str(), "VALUE", "REDUCED COST");
  else {
    out("* %s %22s   %22s   %8s  %8s  %8s\n", pad("").c_str(), "XMATRIX", "ZMATRIX", "MATRIX",
        "MATRIX", "MATRIX");
    out("* %s %22s   %22s   %8s  %8s  %8s\n\n", pad("VARIABLES").c_str(), "VALUE", "REDUCED COST",
        "BLOCK", "ROW", "COLUMN");
  }
  const double *x = ipm_mode_ ? s->ipm_x : s->x;
  char non[32];
  // Right-aligned to the same 22 characters as value_text(), so the columns stay in line where no
  // dual value exists.
  std::snprintf(non, sizeof non, "%22s", "NON");
  for (int j = 0; j < n_; ++j) {
    const std::string xv = value_text(x ? x[j] : 0.0);
    const std::string dv = duals ? value_text(dj_[static_cast<size_t>(j)]) : non;
    out("  %s", pad(colname(j)).c_str());
    if (nposd_ > 0)
      out(" %.22s   %.22s   %8d  %8d  %8d\n", xv.c_str(), dv.c_str(),
          posd_b_[static_cast<size_t>(j)], posd_i_[static_cast<size_t>(j)],
          posd_j_[static_cast<size_t>(j)]);
    else
      out(" %.22s   %.22s   %22s\n", xv.c_str(), dv.c_str(),
          basis ? io_basis_status_word(s->cbas[j]) : "");
  }
  out("\n");
  if (basis)
    out("* %s%22s   %22s   %22s\n\n", pad("CONSTRAINTS").c_str(), "SLACK OR SURPLUS", "DUAL PRICES",
        "BASIS STATUS");
  else
    out("* %s%22s   %22s   \n\n", pad("CONSTRAINTS").c_str(), "SLACK OR SURPLUS", "DUAL PRICES");
  if (m_rows_ > 0) {
    const double *sl = ipm_mode_ ? s->ipm_slack : s->slack;
    // The column lines are already in the file at this point. Missing slacks end the body, and
    // run() adds the error lines after them.
    if (!sl) {
      stop_ = true;
      return ZQERR_INFO_NOT_AVAILABLE;
    }
    const double *yy = ipm_mode_ ? s->ipm_y : s->y;
    // Affects only the rows: reduced costs already printed stay, and the dual prices show NON.
    if (duals && !yy) duals = false;
    for (int i = 0; i < m_rows_; ++i) {
      const std::string sv = value_text(sl[i]);
      const std::string yv = duals ? value_text(yy[i]) : non;
      out("  %s", pad(rowname(i, "R%07d", 0)).c_str());
      out(" %.22s   %.22s   %22s\n", sv.c_str(), yv.c_str(),
          basis ? io_basis_status_word(s->rbas[i]) : "");
    }
  }
  if (kind_ == 0 || kind_ == 2) return ranges();
  return 0;
}

// The MIP counterpart of continuous_body(). Its dual part is optional: a failure there is
// remembered in result while the tables are still written, whereas refused slacks end the body
// early.
int Report::mip_body() {
  ZQmipsol *s = m_->mipsol;
  const int status = m_->gopsol ? m_->gopsol->GOPstatus : s->MIPstatus;
  if (!(status == 1 || status == 2 || status == 3 || status == 4 || status == 5 || status == 8)) {
    stop_ = true;
    return ZQERR_INFO_NOT_AVAILABLE;
  }
  if (m_->title && m_->title[0])
    out("*  PROBLEM NAME     %s\n* \n", m_->title);
  else
    out("*  PROBLEM NAME\n* \n");
  // Objective, work counters and cut counts as the MIP solution query gives
  // them; the elapsed time from its information item.
  double obj = 0, sim = 0, bar = 0, nlp = 0, secs = 0;
  int lps = 0, branches = 0, cuts[12] = {};
  // The twelve cut counters are passed in the order of the kCuts labels below; a change to one
  // order must be made in the other.
  int rc = ZQgetCurrentMIPSolutionInfo(
      m_, nullptr, &obj, nullptr, &sim, &bar, &nlp, &lps, &branches, nullptr, nullptr, nullptr,
      nullptr, nullptr, &cuts[0], &cuts[1], &cuts[2], &cuts[3], &cuts[4], &cuts[5], &cuts[6],
      &cuts[7], &cuts[8], &cuts[9], &cuts[10], &cuts[11]);
  if (rc == 0) rc = model_get_info(m_, ZQ_DINFO_MIP_TOT_TIME, &secs);
  if (rc) {
    stop_ = true;
    return rc;
  }
  // Replaces only these five values. Branches, solved LPs and cut counts remain those of the MIP
  // query.
  if (m_->gopsol) {
    sim = m_->gopsol->sim_iter;
    bar = m_->gopsol->bar_iter;
    nlp = m_->gopsol->nlp_iter;
    obj = m_->gopsol->gop_obj;
    secs = static_cast<int>(m_->gopsol->tot_time);
  }
  // Status 5 gets no statistics; it falls to the last branch and is headed as possibly nonoptimal.
  if (status == 1 || status == 2 || status == 8) {
    out(status == 8 ? "*   %s LOCAL OPTIMUM FOUND\n* \n" : "*   %s GLOBAL OPTIMUM FOUND\n* \n",
        label_.c_str());
    out("*   ITERATIONS BY SIMPLEX METHOD    = %11g\n", sim);
    out("*   ITERATIONS BY BARRIER METHOD    = %11g\n", bar);
    out("*   ITERATIONS BY NLP METHOD        = %11g\n", nlp);
    out("*   TOTAL BRANCHES CREATED          = %11d\n", branches);
    out("*   TOTAL NUMBER OF LPs SOLVED      = %11d\n", lps);
    static const char *const kCuts[12] = {
        "CONTRA CUTS          ", "OBJECTIVE CUTS       ", "GUB CUTS             ",
        "LIFTING CUTS         ", "FLOW COVER CUTS      ", "GOMORY CUTS          ",
        "GCD CUTS             ", "CLIQUE CUTS          ", "DISAGGREGATION CUTS  ",
        "PLANT LOCATION CUTS  ", "LATTICE CUTS         ", "COEFF. REDUCTION CUTS"};
    int total = 0;
    for (int k = 0; k < 12; ++k) {
      out("*   NUMBER OF %s = %11d\n", kCuts[k], cuts[k]);
      total += cuts[k];
    }
    out("*   TOTAL NUMBER OF CUTS GENERATED  = %11d\n* \n", total);
    out("*   TIME ELAPSED (s)                = %11.0f\n* \n", secs);
  } else if (status == 3) {
    out("*   %s SOLUTION INFEASIBLE\n* \n", label_.c_str());
  } else if (status == 4) {
    out("*   %s SOLUTION UNBOUNDED\n* \n", label_.c_str());
  } else {
    out("*   %s SOLUTION MAY BE NONOPTIMAL\n* \n", label_.c_str());
  }
  out("*   OBJECTIVE FUNCTION VALUE\n* \n");
  out("*    1)      %s\n* \n", value_text(obj).c_str());
  if (nposd_ == 0) {
    out("* %s%22s   %22s\n\n", pad("VARIABLES").c_str(), "VALUE", "REDUCED COST");
  } else {
    out("* %s %22s   %22s   %8s  %8s  %8s\n", pad("").c_str(), "XMATRIX", "ZMATRIX", "MATRIX",
        "MATRIX", "MATRIX");
    out("* %s%22s   %22s   %8s  %8s  %8s\n\n", pad("VARIABLES").c_str(), "VALUE", "REDUCED COST",
        "BLOCK", "ROW", "COLUMN");
  }
  int result = 0;
  // With any setting but 1 no duals are computed, and both dual columns print the zeros from
  // run().
  int want_duals = 0;
  if (int rc = param_int(m_, ZQ_IPARAM_MIP_DUAL_SOLUTION, &want_duals)) {
    stop_ = true;
    return rc;
  }
  if (want_duals == 1) {
    if (v_ > 0 && m_->cb_log) m_->cb_log(m_, "\nRetrieving MIP dual solution.", m_->cb_log_data);
    int rc = ZQgetMIPDualSolution(m_, y_.data());
    if (rc == 0) rc = ZQgetMIPReducedCosts(m_, dj_.data());
    if (rc) {
      // Either query may have filled its array before the failure, for instance y_ when only the
      // reduced costs fail. Clearing both keeps half a dual solution out of the tables.
      std::fill(y_.begin(), y_.end(), 0.0);
      std::fill(dj_.begin(), dj_.end(), 0.0);
      out("\n*  Error %d in computing dual solution.\n", ZQERR_INFO_NOT_AVAILABLE);
      out("*  Computation of dual solution is skipped.\n* \n");
      // stop_ stays false, so all tables and the matrix section still follow, and run() then
      // reports this code at the end.
      result = ZQERR_INFO_NOT_AVAILABLE;
    }
  }
  for (int j = 0; j < n_; ++j) {
    const std::string xv = value_text(s->mip_x ? s->mip_x[j] : 0.0);
    const std::string dv = value_text(dj_[static_cast<size_t>(j)]);
    out("  %s", pad(colname(j)).c_str());
    if (nposd_ > 0)
      out(" %.22s   %.22s   %8d  %8d  %8d\n", xv.c_str(), dv.c_str(),
          posd_b_[static_cast<size_t>(j)], posd_i_[static_cast<size_t>(j)],
          posd_j_[static_cast<size_t>(j)]);
    else
      out(" %.22s   %.22s\n", xv.c_str(), dv.c_str());
  }
  out("\n");
  out("* %s%22s   %22s\n\n", pad("CONSTRAINTS").c_str(), "SLACK OR SURPLUS", "DUAL PRICES");
  if (m_rows_ > 0) {
    const int rc = ZQgetMIPSlacks(m_, slack_.data());
    if (rc) {
      stop_ = true;  // no row lines and no matrix section
      return result;
    }
    for (int i = 0; i < m_rows_; ++i) {
      // Null and empty names are numbered differently: row 0 prints as R0000002 without a name and
      // as R0000000 with an empty one. rowname() treats only null as missing, so it can't stand in
      // here.
      const char *nm = model_row_name(m_, i);
      std::string name;
      char b[32];
      if (!nm) {
        std::snprintf(b, sizeof b, "R%07d", i + 2);
        name = b;
      } else if (!nm[0]) {
        std::snprintf(b, sizeof b, "R%07d", i);
        name = b;
      } else {
        name = nm;
      }
      out("  %s", pad(name).c_str());
      out(" %.22s   %.22s\n", value_text(slack_[static_cast<size_t>(i)]).c_str(),
          value_text(y_[static_cast<size_t>(i)]).c_str());
    }
  }
  return result;
}

// Lists the lower triangle of every block with primal and dual value, taking the arrays from the
// MIP solution for kind 1 and from sol otherwise. run() has already checked that the solution
// object exists; a null value array prints as zeros.
void Report::posd_section() {
  const double *px = nullptr, *ps = nullptr;
  if (kind_ == 1) {
    px = m_->mipsol->posd_x;
    ps = m_->mipsol->posd_s;
  } else {
    px = m_->sol->posd_x;
    ps = m_->sol->posd_s;
  }
  out("\n* XMATRIX    I     J        \t  PRIMAL                   DUAL\n\n");
  int base = 0;
  for (int b = 0; b < m_->nPOSD; ++b) {
    const int d = m_->posd_blocks[b].dim;
    for (int i = 0; i < d; ++i)
      for (int j = 0; j <= i; ++j) {
        // The values are packed by columns of the lower triangle. For d = 3 the entries (0,0),
        // (1,0), (2,0), (1,1), (2,1), (2,2) get 0 to 5: (2,1) gives 1*3 - 1 + 2 = 4. base skips
        // the earlier blocks, each d*(d+1)/2 long, here 6.
        const int pos = base + j * d - j * (j + 1) / 2 + i;
        out("%8d %5d %5d %22.9f %22.9f\n", b, i, j, px ? px[pos] : 0.0, ps ? ps[pos] : 0.0);
      }
    out("\n");
    base += d * (d + 1) / 2;
  }
}

// Order matters here: sizes and block tables come before the label, label and name width before
// the first line of output. Once the file is open, errors are written into the report as well as
// returned.
int Report::run(const char *path) {
  int nlp = 0, lp = 0, mip = 0;
  param_int(m_, ZQ_IPARAM_NLP_PRINTLEVEL, &nlp);
  param_int(m_, ZQ_IPARAM_LP_PRINTLEVEL, &lp);
  param_int(m_, ZQ_IPARAM_MIP_PRINTLEVEL, &mip);
  // Print levels of 1 each give 0, which is silent; raising one of them to 2 gives 1 and turns the
  // messages on.
  v_ = std::max(0, nlp + lp + mip - 3);
  if (v_ > 0 && m_->cb_log) m_->cb_log(m_, "\nWriting model solution.", m_->cb_log_data);
  // Checked before the file is opened, so a missing solution leaves an existing file at path
  // untouched.
  if ((kind_ != 1 && !m_->sol) || (kind_ == 1 && !m_->mipsol)) return ZQERR_INFO_NOT_AVAILABLE;

  // The flag is held at 1 while the bodies run their queries, and the old value is put back before
  // the normal return.
  int saved_mark = m_->stats ? m_->stats->complete : 0;
  if (m_->stats) m_->stats->complete = 1;
  int rc = 0;
  n_ = m_->nvars;
  m_rows_ = m_->ncons;
  nposd_ = m_->posd_blocks ? m_->nPOSD : 0;
  // The solution may have more rows than the model, so slack_ and y_ take the larger count, while
  // the tables print only m_rows_ rows.
  const int rows_all = std::max(m_rows_, model_solution_rows(m_));
  dj_.assign(static_cast<size_t>(n_), 0.0);
  slack_.assign(static_cast<size_t>(rows_all), 0.0);
  y_.assign(static_cast<size_t>(rows_all), 0.0);
  if (nposd_ > 0) {
    posd_b_.assign(static_cast<size_t>(n_), -1);
    posd_i_.assign(static_cast<size_t>(n_), -1);
    posd_j_.assign(static_cast<size_t>(n_), -1);
    for (int b = 0; b < m_->nPOSD; ++b) {
      const ZQposd_block &blk = m_->posd_blocks[b];
      for (int i = 0; i < blk.dim; ++i)
        for (int j = 0; j <= i; ++j) {
          // This map is packed by rows, unlike the values in posd_section(): entry (2,1) is at
          // 2*3/2 + 1 = 4, and (1,1) at 2, not 3. Entries without a valid column are passed over.
          const int c = blk.var ? blk.var[i * (i + 1) / 2 + j] : -1;
          if (c >= 0 && c < n_) {
            posd_b_[static_cast<size_t>(c)] = b;
            posd_i_[static_cast<size_t>(c)] = i;
            posd_j_[static_cast<size_t>(c)] = j;
          }
        }
    }
  }
  // Kind 2 reads the ipm_ arrays only when the parameter is 0; otherwise the report uses the main
  // arrays of sol, still under the LP_IPM label.
  if (kind_ == 2) {
    int ipmsol = 0;
    param_int(m_, ZQ_IPARAM_SOLVER_IPMSOL, &ipmsol);
    ipm_mode_ = ipmsol == 0;
  }
  decide_label();
  // 8 is the length of a generated name such as C0000012. The longest name plus 5 blanks gives the
  // width, so short names yield 13.
  size_t wc = 8, wr = 8;
  for (int j = 0; j < n_; ++j)
    if (const char *nm = model_col_name(m_, j)) wc = std::max(wc, std::strlen(nm));
  for (int i = 0; i < m_rows_; ++i)
    if (const char *nm = model_row_name(m_, i)) wr = std::max(wr, std::strlen(nm));
  w_ = static_cast<int>(std::max(wc, wr)) + 5;

  fp_ = std::fopen(path, "w");
  // fp_ stays null, so the code below sends the error to the log only and writes no closing line.
  if (!fp_) {
    rc = ZQERR_CANNOT_OPEN_FILE;
  } else {
    banner();
    const bool continuous = label_ == "LP" || label_ == "LP_IPM" || label_ == "NLP" ||
                            label_ == "QC" || label_ == "CONIC";
    const bool mipbody =
        label_ == "MILP" || label_ == "MINLP" || label_ == "MIQC" || label_ == "MICONIC";
    if (continuous) {
      rc = continuous_body();
    } else if (mipbody) {
      rc = mip_body();
    } else {
      out("\n*  UNKNOWN MODEL\n");
      rc = ZQERR_INFO_NOT_AVAILABLE;
      stop_ = true;
    }
    // Depends on stop_ and not on rc: a MIP report whose duals failed still gets its matrix
    // section.
    if (!stop_ && nposd_ > 0) posd_section();
  }
  if (rc) {
    char msg[1024];
    ZQgetErrorMessage(m_->env, rc, msg);
    if (fp_) {
      out("\n*  Error %d occurred while writing solution report.\n", rc);
      out("*  Error Message: %s.\n", msg);
    }
    if (v_ > 0 && m_->cb_log) {
      char line[1200];
      // The buffer is larger than msg, leaving room for the prefix and the code around a message
      // of full length.
      std::snprintf(line, sizeof line, "\nError %d: %s\n", rc, msg);
      m_->cb_log(m_, line, m_->cb_log_data);
    }
  } else {
    ZQlogmod(m_, v_, "\nFinished writing model solution.");
  }
  if (fp_) {
    out("\n* END OF REPORT\n");
    std::fclose(fp_);
    // Cleared so that the destructor does not close the file a second time.
    fp_ = nullptr;
  }
  if (m_->stats) m_->stats->complete = saved_mark;
  return rc;
}

// The LP (mip = false) or MIP branch of the plain solution file.
int save_plain(ZQmodel *m, const char *path, bool from_mip) {
  if (!path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (from_mip) {
    if (!m->mipsol) return ZQERR_INFO_NOT_AVAILABLE;
    // Only status 1 or 2 (headed optimal) and 5 (plain heading) give a MIP file; with any other
    // status nothing is written.
    const int st = m->mipsol->MIPstatus;
    int kind;
    if (st == 1 || st == 2)
      kind = 1;
    else if (st == 5)
      kind = 0;
    else
      return ZQERR_INFO_NOT_AVAILABLE;
    return ZQ_save_sol_file(m, path, m->mipsol->mip_x, kind, m->lb, m->ub, m->mipsol->mip_obj, 0);
  }
  if (!m->sol) return ZQERR_INFO_NOT_AVAILABLE;
  const int st = m->sol->model_status;
  if (st == ZQ_STATUS_UNLOADED || st == ZQ_STATUS_LOADED) return ZQERR_INFO_NOT_AVAILABLE;
  // Statuses not listed below keep 0 and get the plain heading, so status 8 is written without a
  // word on its quality.
  int kind = 0;
  if (st == 1 || st == 2)
    kind = 1;
  else if (st == 3)
    kind = 2;
  else if (st == 4)
    kind = 3;
  return ZQ_save_sol_file(m, path, m->sol->x, kind, m->lb, m->ub, m->sol->pobj, 0);
}

}  // namespace

int ZQwriteSolutionReport(ZQmodel *model, const char *path, int kind) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!path) return ZQERR_ILLEGAL_NULL_POINTER;
  // Strings and vectors in the report may throw; the exception is turned into an error code here,
  // after the destructor of r has closed the file.
  try {
    Report r(model, kind);
    return r.run(path);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

// Writes the header and then one line per column, with a code showing where the value lies
// relative to its bounds. The value array may be null, in which case every activity is 0.
int ZQ_save_sol_file(ZQmodel *model, const char *path, const double *x, int status,
                     const double *lb, const double *ub, double obj, int mip) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  const char *label = mip ? "MIP" : "LP";
  if (model->status == ZQ_STATUS_UNLOADED || model->cb_access < 0) return ZQERR_INFO_NOT_AVAILABLE;
  const int n = model->nvars, m = model->ncons;
  // A null lb replaces both bounds, so an ub passed along with it is ignored. A caller that gives
  // lb must give ub too, as both are indexed below.
  if (!lb) {
    lb = model->lb;
    ub = model->ub;
  }
  double feastol = 1e-7;
  model_get_dou_param(model, ZQ_DPARAM_SOLVER_FEASTOL, &feastol);
  FILE *fp = std::fopen(path, "w");
  if (!fp) return ZQERR_CANNOT_OPEN_FILE;
  switch (status) {
    case 1:
      std::fprintf(fp, "SOLUTION %s (OPTIMAL)\n", label);
      break;
    case 2:
      std::fprintf(fp, "SOLUTION  %s (INFEASIBLE)\n", label);
      break;
    case 3:
      std::fprintf(fp, "SOLUTION %s (UNBOUNDED)\n", label);
      break;
    default:
      std::fprintf(fp, "SOLUTION %s \n", label);
      break;
  }
  std::fprintf(fp, "PROBLEM NAME        %s\n", model->title ? model->title : "");
  std::fprintf(fp, "OBJECTIVE VALUE     %16.10e\n", obj);
  std::fprintf(fp, "\n\nNUMBER  ......COLUMNS...... AT ...ACTIVITY...\n");
  for (int j = 0; j < n; ++j) {
    const double v = x ? x[j] : 0.0;
    // Without a type array every column counts as continuous.
    const char t = model->vartype ? model->vartype[j] : 'C';
    const char *code;
    // The order decides: a column that is not continuous is EQ whatever its value, and one with
    // equal bounds is LL because the lower bound is tested first. With bounds 0 and 10 and a
    // tolerance of 1e-7, 5e-8 gives LL, 10 gives UL and 4 gives BS.
    if (t != 'C')
      code = "EQ";
    else if (std::fabs(v - lb[j]) <= feastol)
      code = "LL";
    else if (std::fabs(v - ub[j]) <= feastol)
      code = "UL";
    else
      code = "BS";
    const char *nm = model_col_name(model, j);
    // Room for 12 characters and the terminator: longer names are cut, then padded to 20 in the
    // line.
    char name[13];
    std::snprintf(name, sizeof name, "%s", nm ? nm : "");
    // Columns are numbered after the rows: with 3 rows, column 0 is number 3.
    std::fprintf(fp, "%6u  %-20s%2s   %16.10e\n", static_cast<unsigned>(m + j), name, code, v);
  }
  std::fclose(fp);
  return 0;
}

bool io_model_is_ampl(const ZQmodel *model);

// Chooses the format from the model and the style parameter. Style 1 gives the plain file; 2, 0
// and negative values give the full report, where ranges() reads the style again and adds its
// tables for 2. If a MIP solution exists, it is preferred over the continuous one.
extern "C" ZQ_API int ZQwriteSolution(ZQmodel *model, const char *path) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // A model read from an NL file answers in the AMPL solution file.
  if (io_model_is_ampl(model)) return ZQwriteNLSolution(model, path);
  int style = 0;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_SOL_REPORT_STYLE, &style)) return rc;
  if (style <= 0 || style == 2) return ZQwriteSolutionReport(model, path, model->mipsol ? 1 : 0);
  if (style != 1) return ZQERR_INTERNAL_ERROR;
  return save_plain(model, path, model->mipsol != nullptr);
}

// The caller names the solution, so the style does not select the format: 0 to 2 are the report
// kinds, 3 and 4 the plain file of the LP and the MIP solution. A model read from an NL file
// ignores the type.
extern "C" ZQ_API int ZQwriteSolutionOfType(ZQmodel *model, const char *path, int type) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (io_model_is_ampl(model)) return ZQwriteNLSolution(model, path);
  if (type >= 0 && type <= 2) return ZQwriteSolutionReport(model, path, type);
  if (type == 3) return save_plain(model, path, false);
  if (type == 4) return save_plain(model, path, true);
  // No such file type: nothing was written, which is not a success.
  ZQlogmod(model, 1, "\nUnknown solution file type %d", type);
  return model_fail(model, ZQERR_PARAMETER_OUT_OF_RANGE);
}
