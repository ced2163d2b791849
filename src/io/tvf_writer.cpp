// Writer of the library's text model format (.tvf) and of the explicit dual
// in that format. Every column is listed in the objective, so a reader
// creates the columns in the model's order; rows follow with their labels,
// then END, the integer kinds and the bounds. Names the reader could not
// take back (a leading digit or point, more than 255 characters) get default
// names, and when cleaning the reserved characters makes two names alike the
// whole kind falls back to default names; every value is written so that it
// reads back exactly.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "io/lp_tokens.h"
#include "io/model_text_names.h"
#include "io/row_listing.h"
#include "io/tvf_writer.h"
#include "model/model.h"
#include "model/model_names.h"
#include "tarvo.h"

namespace {

constexpr size_t kMaxPath = 255;
constexpr double kInf = 1e30;
// Characters that may start a name in the text format (besides letters).
constexpr const char *kNameStartExtra = "\"#$%&(,;?@_'`{}~";

// A column name the reader takes back as the same name.
bool readable_column_name(const std::string &s) {
  if (s.empty() || s.size() > ZQI_LP_TOKEN_MAX) return false;
  const char c = s[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || std::strchr(kNameStartExtra, c);
}

bool readable_row_name(const std::string &s) { return !s.empty() && s.size() <= ZQI_LP_TOKEN_MAX; }

class TvfWriter {
 public:
  explicit TvfWriter(ZQmodel *m) : m_(m) {}
  int run(const char *path);

 private:
  void names();
  void objective();
  void rows();
  void kinds();
  void bounds();
  std::string value(double v) const { return io_text_number(v, true); }

  ZQmodel *m_;
  FILE *fp_ = nullptr;
  RowListing rl_;
  std::vector<std::string> col_, row_;
};

void TvfWriter::names() {
  const bool use = m_->use_namedata != 0;
  col_.resize(static_cast<size_t>(m_->nvars));
  for (int j = 0; j < m_->nvars; ++j) {
    const char *nm = use ? model_col_name(m_, j) : nullptr;
    std::string s = io_clean_name(nm ? nm : "", " \t\n\r+-<>=!)");
    if (!readable_column_name(s)) s.clear();
    col_[static_cast<size_t>(j)] = s;
  }
  auto col_default = [this](int j) { return io_default_column_name(m_, j); };
  if (io_fill_default_names(col_, col_default))
    ZQlogmod(m_, 1, "\nText model writer: column names are ambiguous once cleaned, default names used.");
  row_.resize(static_cast<size_t>(m_->ncons));
  for (int i = 0; i < m_->ncons; ++i) {
    const char *nm = use ? model_row_name(m_, i) : nullptr;
    std::string s = io_clean_name(nm ? nm : "", " \t\n\r+-<>=!)");
    if (!readable_row_name(s)) s.clear();
    row_[static_cast<size_t>(i)] = s;
  }
  auto row_default = [](int i) {
    char b[32];
    std::snprintf(b, sizeof b, "R%07d", i);
    return std::string(b);
  };
  if (io_fill_default_names(row_, row_default))
    ZQlogmod(m_, 1, "\nText model writer: row names are ambiguous once cleaned, default names used.");
}

void TvfWriter::objective() {
  for (int j = 0; j < m_->nvars; ++j)
    std::fprintf(fp_, "   %s %s\n", value(m_->cost[j]).c_str(), col_[static_cast<size_t>(j)].c_str());
  if (m_->objconst != 0.0) std::fprintf(fp_, "   %s\n", io_text_number(m_->objconst, false).c_str());
}

void TvfWriter::rows() {
  for (int i = 0; i < m_->ncons; ++i) {
    const char t = m_->contype[i];
    const char rel = t == 'L' ? '<' : t == 'E' ? '=' : t == 'G' ? '>' : '~';
    const char *prefix = rel == '~' ? "!" : "";
    std::fprintf(fp_, "%s%s)", prefix, row_[static_cast<size_t>(i)].c_str());
    for (int k = rl_.beg[static_cast<size_t>(i)]; k < rl_.beg[static_cast<size_t>(i) + 1]; ++k)
      std::fprintf(fp_, "%s   %s %s\n", prefix,
                   value(m_->acoef[rl_.pos[static_cast<size_t>(k)]]).c_str(),
                   col_[static_cast<size_t>(rl_.col[static_cast<size_t>(k)])].c_str());
    std::fprintf(fp_, "%s   %c %s \n", prefix, rel, value(m_->rhs[i]).c_str());
  }
}

// Kinds come before the bounds: an INT line sets the bounds 0 and 1, which
// the bound lines after it narrow (a binary fixed at 1 stays fixed).
void TvfWriter::kinds() {
  if (!m_->vartype) return;
  for (int j = 0; j < m_->nvars; ++j) {
    const char t = m_->vartype[j];
    const char *nm = col_[static_cast<size_t>(j)].c_str();
    if (t == 'B' || (t == 'I' && m_->lb[j] == 0.0 && m_->ub[j] == 1.0))
      std::fprintf(fp_, "INT  %8s\n", nm);
    else if (t == 'I')
      std::fprintf(fp_, "GIN  %8s\n", nm);
  }
}

void TvfWriter::bounds() {
  for (int j = 0; j < m_->nvars; ++j) {
    const double lo = m_->lb[j], up = m_->ub[j];
    const char *nm = col_[static_cast<size_t>(j)].c_str();
    if (lo <= -kInf && up >= kInf) {
      std::fprintf(fp_, "FREE %8s\n", nm);
      continue;
    }
    if (lo <= -kInf)
      std::fprintf(fp_, "SLB   %8s %s\n", nm, value(-1e30).c_str());
    else if (lo != 0.0)
      std::fprintf(fp_, "SLB   %8s %s\n", nm, value(lo).c_str());
    if (up < 1e30) std::fprintf(fp_, "SUB   %s %s\n", nm, value(up).c_str());
  }
}

int TvfWriter::run(const char *path) {
  if (m_->objsense != 1 && m_->objsense != -1) return ZQERR_BAD_OBJECTIVE_SENSE;
  io_build_row_listing(m_, rl_);
  names();
  fp_ = std::fopen(path, "w");
  if (!fp_) return ZQERR_CANNOT_OPEN_FILE;
  std::fputs(m_->objsense == 1 ? "MINIMIZE\n" : "MAXIMIZE\n", fp_);
  objective();
  std::fputs("\nSUBJECT TO\n", fp_);
  rows();
  std::fputs("\nEND\n", fp_);
  kinds();
  bounds();
  const bool failed = std::ferror(fp_) != 0;
  if (std::fclose(fp_) != 0 || failed) return ZQERR_CANNOT_OPEN_FILE;
  return 0;
}

// The explicit dual written in the sense asked for: when that is not the
// sense it was built with, its objective is negated and its sense turned, so
// the file keeps the dual's optimum up to its sign.
int dual_in_sense(ZQmodel *dual, int objsense) {
  if (dual->objsense == objsense) return 0;
  std::vector<int> cols(static_cast<size_t>(dual->nvars));
  std::vector<double> cost(cols.size());
  for (int j = 0; j < dual->nvars; ++j) {
    cols[static_cast<size_t>(j)] = j;
    cost[static_cast<size_t>(j)] = -dual->cost[j];
  }
  int rc = dual->nvars > 0 ? ZQmodifyObjective(dual, dual->nvars, cols.data(), cost.data()) : 0;
  if (rc == 0 && dual->objconst != 0.0) rc = ZQmodifyObjConstant(dual, -dual->objconst);
  if (rc == 0) dual->objsense = objsense;
  return rc;
}

}  // namespace

int zqi_write_tvf(ZQmodel *model, const char *path) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED) return ZQERR_MODEL_NOT_LOADED;
  if (model->cb_access < 0) return ZQERR_INFO_NOT_AVAILABLE;
  if (std::strlen(path) > kMaxPath) {
    ZQlogmod(model, 1, "\nText model writer: path longer than %d characters.", static_cast<int>(kMaxPath));
    return ZQERR_CANNOT_OPEN_FILE;
  }
  try {
    TvfWriter w(model);
    return w.run(path);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQwriteTARVOFile(ZQmodel *model, const char *path) {
  const int rc = zqi_write_tvf(model, path);
  return rc && model ? model_fail(model, rc) : rc;
}

extern "C" ZQ_API int ZQwriteDualTARVOFile(ZQmodel *model, const char *path, int objsense) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED || model->cb_access < 0) return ZQERR_INFO_NOT_AVAILABLE;
  int rc = 0;
  ZQmodel *dual = ZQcreateModel(model->env, &rc);
  if (!dual) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  rc = ZQgetDualModel(model, dual);
  if (rc == 0 && objsense != 1 && objsense != -1) rc = ZQERR_BAD_OBJECTIVE_SENSE;
  try {
    if (rc == 0) rc = dual_in_sense(dual, objsense);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc == 0) rc = zqi_write_tvf(dual, path);
  ZQdeleteModel(&dual);
  return rc;
}
