// ZQwriteNLSolution: the AMPL solution file of a model read from an NL
// file: a message with the model's class and outcome, the option block of
// the NL header, then the duals of the NL rows and the primals of the NL
// variables (rows and variables the reader added come after those and are
// never written). Text NL files get a text solution file, binary ones a
// binary file of length-framed records.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "model/model_access.h"
#include "instruct/instruct.h"
#include "tarvo.h"

namespace {

// ZQwriteNLSolution needs the data the NL reader attached to the model and a continuous or integer
// solution, and returns an error before opening the file if either is missing. solution_message
// builds the text and decides from the status whether values are written; `values` then copies
// them, with the integer solution taking precedence. Both writers put out message, options, duals
// and primals in that order. Without values the two vectors stay empty and the file is still
// written.
constexpr int kInfoUnavailable = 2321;

std::string number_text(double v) {
  char buf[64];
  const double a = std::fabs(v);
  // From 1e11 on the exponent form is used: 2.5 gives 2.500000000 and 3e11 gives
  // 3.00000000000000e+11. Testing a > 1 first keeps log10 away from zero.
  std::snprintf(buf, sizeof buf, a > 1 && std::log10(a) >= 11 ? "%.14e" : "%.9f", v);
  return buf;
}

const char *class_label(ZQmodel *m, bool mip) {
  int nvars = 0, ncons = 0, ncones = 0, nnz = 0, nqc = 0, ncone_nz = 0, nnlp = 0, nnlp_obj = 0;
  ZQgetDimensions(m, &nvars, &ncons, &ncones, &nnz, &nqc, &ncone_nz, &nnlp, &nnlp_obj, nullptr,
                  nullptr, nullptr);
  // Later tests override earlier ones: a mixed-integer model with both quadratic and nonlinear
  // rows is labelled MIQP, and any cone makes it MICONIC.
  const char *label = mip ? "MILP" : "LP";
  if (nnlp + nnlp_obj > 0) label = mip ? "MINLP" : "NLP";
  if (nqc > 0) label = mip ? "MIQP" : "QP";
  if (ncone_nz + m->nPOSD > 0) label = mip ? "MICONIC" : "CONIC";
  return label;
}

// The message and whether solution values exist.
int solution_message(ZQmodel *m, std::string &msg, bool *has_values) {
  char version[256] = {0}, build[1024] = {0};
  ZQgetVersionInfo(version, build);
  msg = "\nTARVO API Version " + std::string(version) + " build on " + build + "\n";
  const bool mip = m->mipsol != nullptr;
  const char *label = class_label(m, mip);
  if (mip ? !m->mipsol : !m->sol) return kInfoUnavailable;
  int status = mip ? m->mipsol->MIPstatus : m->sol->model_status;
  double obj = 0;
  // A global optimizer result replaces status and objective, but one of the other two solutions
  // must exist to get this far.
  if (m->gopsol) {
    model_get_info(m, ZQ_IINFO_GOP_STATUS, &status);
    model_get_info(m, ZQ_DINFO_GOP_OBJ, &obj);
  } else {
    model_get_info(m, mip ? ZQ_DINFO_MIP_OBJ : ZQ_DINFO_POBJ, &obj);
  }
  // Statuses 1, 2, 5 and 8 come with an objective line and values; the others leave only the
  // outcome text.
  const char *what = status == 1 || status == 2   ? "GLOBAL OPTIMUM FOUND"
                     : status == 8                ? "LOCAL OPTIMUM FOUND"
                     : status == 5                ? "FEASIBLE SOLUTION FOUND"
                     : status == 3 || status == 9 ? "SOLUTION INFEASIBLE"
                     : status == 4                ? "SOLUTION UNBOUNDED"
                                                  : "SOLUTION UNKNOWN";
  msg += std::string(label) + " " + what + "\n";
  *has_values = status == 1 || status == 2 || status == 5 || status == 8;
  if (*has_values) msg += "OBJECTIVE VALUE:  " + number_text(obj) + "\n";
  return 0;
}

void values(ZQmodel *m, const AmplFileInfo &a, std::vector<double> &duals,
            std::vector<double> &primals) {
  const double *x = nullptr, *y = nullptr;
  if (m->mipsol)
    x = m->mipsol->mip_x;
  else if (m->sol)
    x = m->sol->x;
  // Duals fall back to the continuous solution when the integer one has none, whereas the primals
  // above have no such fallback.
  if (m->mipsol && m->mipsol->mip_y)
    y = m->mipsol->mip_y;
  else if (m->sol)
    y = m->sol->y;
  // The smaller count keeps the copy within the model's array if the model has fewer variables
  // than the file. A null source leaves the vector empty, and its size is written as 0.
  if (x) primals.assign(x, x + std::min(a.n_var, m->nvars));
  if (y) duals.assign(y, y + std::min(a.n_con, m->ncons));
}

// The length stands before and after the bytes, 8 bytes each time: "binary" takes 8 + 6 + 8 = 22
// bytes, and an empty record is two zero lengths.
void put_record(std::FILE *f, const void *p, int64_t n) {
  std::fwrite(&n, 8, 1, f);
  if (n > 0 && p) std::fwrite(p, 1, static_cast<size_t>(n), f);
  std::fwrite(&n, 8, 1, f);
}

void write_text(std::FILE *f, const AmplFileInfo &a, const std::string &msg,
                const std::vector<double> &y, const std::vector<double> &x) {
  // The message already ends in a line feed, so this one adds the blank line that closes it.
  std::fprintf(f, "%s\n", msg.c_str());
  // The same condition under which the header reader reads vbtol. The count written is then 2
  // higher: three options are announced as 5, and the tolerance follows the four sizes.
  const bool vb = a.noptions >= 2 && a.options[1] == 3;
  if (a.noptions != 0) {
    std::fprintf(f, "Options\n%ld\n", static_cast<long>(a.noptions + (vb ? 2 : 0)));
    for (int k = 0; k < a.noptions; ++k) std::fprintf(f, "%ld\n", static_cast<long>(a.options[k]));
    std::fprintf(f, "%ld\n%ld\n%ld\n%ld\n", static_cast<long>(a.n_con), static_cast<long>(y.size()),
                 static_cast<long>(a.n_var), static_cast<long>(x.size()));
    if (vb) std::fprintf(f, "%s\n", number_text(a.vbtol).c_str());
  }
  for (double v : y) std::fprintf(f, "%s\n", number_text(v).c_str());
  for (double v : x) std::fprintf(f, "%s\n", number_text(v).c_str());
}

void write_binary(std::FILE *f, const AmplFileInfo &a, const std::string &msg,
                  const std::vector<double> &y, const std::vector<double> &x) {
  put_record(f, "binary", 6);
  put_record(f, msg.data(), static_cast<int64_t>(msg.size()));
  // The empty record closes the message, like the blank line in the text form.
  put_record(f, nullptr, 0);
  if (a.noptions != 0) {
    const bool vb = a.options[1] == 3 && a.noptions >= 2;
    // The whole option block is one record, so it is gathered before its length is known. Three
    // options without tolerance make 7 + 8 * (1 + 3 + 4) = 71 bytes, with tolerance 79.
    std::vector<char> rec(7);
    std::memcpy(rec.data(), "options", 7);
    auto put_int = [&](int64_t v) {
      const char *p = reinterpret_cast<const char *>(&v);
      rec.insert(rec.end(), p, p + 8);
    };
    put_int(a.noptions + (vb ? 2 : 0));
    for (int k = 0; k < a.noptions; ++k) put_int(a.options[k]);
    put_int(a.n_con), put_int(static_cast<int64_t>(y.size()));
    put_int(a.n_var), put_int(static_cast<int64_t>(x.size()));
    if (vb) {
      const char *p = reinterpret_cast<const char *>(&a.vbtol);
      rec.insert(rec.end(), p, p + 8);
    }
    put_record(f, rec.data(), static_cast<int64_t>(rec.size()));
  }
  put_record(f, y.data(), static_cast<int64_t>(8 * y.size()));
  put_record(f, x.data(), static_cast<int64_t>(8 * x.size()));
}

}  // namespace

// Whether the model answers in the AMPL solution file.
bool io_model_is_ampl(const ZQmodel *model) { return model && model->instr && model->instr->ampl; }

extern "C" ZQ_API int ZQwriteNLSolution(ZQmodel *model, const char *path) {
  if (!model || !path || !io_model_is_ampl(model)) return ZQERR_ILLEGAL_NULL_POINTER;
  const AmplFileInfo a = *model->instr->ampl;
  int p1 = 0, p2 = 0, p3 = 0;
  model_get_int_param(model, ZQ_IPARAM_NLP_PRINTLEVEL, &p1);
  model_get_int_param(model, ZQ_IPARAM_LP_PRINTLEVEL, &p2);
  model_get_int_param(model, ZQ_IPARAM_MIP_PRINTLEVEL, &p3);
  if (p1 + p2 + p3 != 0) ZQlogmod(model, 1, "\n\nWriting NL model solution.\n");
  if (!model->sol && !model->mipsol) return ZQERR_INFO_NOT_AVAILABLE;
  std::string msg;
  bool has_values = false;
  if (int rc = solution_message(model, msg, &has_values)) return rc;
  std::vector<double> y, x;
  if (has_values) values(model, a, y, x);
  // Opened only once message and values are ready, so an earlier error leaves an existing file as
  // it was. "wb" keeps line-end translation away from the binary records.
  std::FILE *f = std::fopen(path, a.format == 1 ? "wb" : "w");
  if (!f) return ZQERR_CANNOT_OPEN_FILE;
  if (a.format == 1)
    write_binary(f, a, msg, y, x);
  else
    write_text(f, a, msg, y, x);
  // Buffered output may reach the disk only on closing, so a failure here is reported as an error.
  return std::fclose(f) == 0 ? 0 : ZQERR_CANNOT_OPEN_FILE;
}
