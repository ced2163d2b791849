// Writing a linear or quadratic model as an MPX text (ZQwriteMPXFile): the
// sense and the objective, the rows as relations, a bounds section, the
// integrality sections and the end mark. A coefficient and its name are
// joined by a blank or by '*', as the flags choose. Numbers are written with
// six decimals, or with as many digits as it takes to read back the same
// value when six decimals would lose it; infinite bounds are written as
// signed infinities, which the reader reads back as such, and a column
// that no term uses appears in the objective with a zero coefficient. A model with
// nonlinear terms beyond the quadratic ones is refused: the text would lose
// them.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "io/meska_writer.h"
#include "io/model_text_names.h"
#include "instruct/instruct.h"
#include "io/row_listing.h"
#include "model/model.h"
#include "model/model_names.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
constexpr double kBoundCap = 1e20;
constexpr int kBlankSeparator = 1;
constexpr int kNoLabels = 4;

// "%f" (or "%+f" when `sign`), else the shortest exact text.
std::string num(double v, bool sign) {
  char buf[64];
  std::snprintf(buf, sizeof buf, sign ? "%+f" : "%f", v);
  if (std::strtod(buf, nullptr) == v) return buf;
  std::string s = io_short_number(v);
  return sign || s[0] != '+' ? s : s.substr(1);
}

std::string bound_text(double v) {
  if (v <= -kInf) return "-Inf";
  if (v >= kInf) return "+Inf";
  return num(std::min(std::max(v, -kBoundCap), kBoundCap), false);
}

// True when an instruction list of the model holds terms that are neither
// linear nor quadratic.
bool has_general_terms(const ZQmodel *m) {
  if (!m->instr) return false;
  for (const Equation *e : {&m->instr->obj, &m->instr->con})
    for (int i = 0; i < e->nrows && i < static_cast<int>(e->cls.size()); ++i)
      if (e->cls[static_cast<size_t>(i)] == 1 || e->cls[static_cast<size_t>(i)] == 3) return true;
  return false;
}

class MpxWriter {
 public:
  MpxWriter(ZQmodel *m, FILE *fp, int flags)
      : m_(m), fp_(fp), sep_(flags & kBlankSeparator ? ' ' : '*'), labels_(!(flags & kNoLabels)) {}
  int run();

 private:
  void names();
  void term(int k, double v, const std::string &name);
  int block_of_row(int row) const {
    const int k = row + 1;
    if (!m_->qc_rowmap || k < 0 || k >= m_->qc_rowmap_len) return -1;
    return m_->qc_rowmap[k] - 1;
  }
  void objective();
  int rows();
  void bounds();
  void kinds();

  ZQmodel *m_;
  FILE *fp_;
  char sep_;
  bool labels_;
  RowListing rl_;
  std::vector<std::string> col_, row_;
};

// A column name the expression library reads back as a name: a letter or
// '_' first, then letters, digits and '_'.
bool readable_column(const std::string &s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// A row name that can label a statement: nothing that ends or nests one.
bool readable_row(const std::string &s) { return s.find_first_of(";:?()") == std::string::npos; }

// The cleaned names of one kind; a name the text cannot carry counts as
// missing, and when the names are then not all distinct, the default names
// are written instead (logged once).
std::vector<std::string> kind_names(ZQmodel *m, int count,
                                    const char *(*name_of)(const ZQmodel *, int),
                                    bool (*readable)(const std::string &), const char *fmt,
                                    const char *kind) {
  std::vector<std::string> out(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    const char *nm = m->use_namedata ? name_of(m, k) : nullptr;
    std::string s = nm ? nm : "";
    meskafyname(s.data());
    out[static_cast<size_t>(k)] = readable(s) ? s : std::string();
  }
  auto fallback = [fmt](int k) {
    char b[32];
    std::snprintf(b, sizeof b, fmt, k);
    return std::string(b);
  };
  if (io_fill_default_names(out, fallback))
    ZQlogmod(m, 1, "\nMPX writer: %s names are ambiguous once cleaned, default names used.", kind);
  return out;
}

void MpxWriter::names() {
  col_ = kind_names(m_, m_->nvars, model_col_name, readable_column, "C%07d", "column");
  row_ = kind_names(m_, m_->ncons, model_row_name, readable_row, "R%07d", "row");
}

// Term k (from 0) of an expression; a line feed after the 4th and then
// every 5th term unless the labels and breaks are off.
void MpxWriter::term(int k, double v, const std::string &name) {
  std::fprintf(fp_, k == 0 ? "    %s%c%s" : "   %s%c%s", num(v, k != 0).c_str(), sep_,
               name.c_str());
  if (labels_ && (k + 1 == 4 || (k + 1 > 4 && (k + 1 - 4) % 5 == 0))) std::fputs("\n", fp_);
}

void MpxWriter::objective() {
  if (labels_) {
    std::string label = m_->objname && *m_->objname ? m_->objname : "obj";
    std::fprintf(fp_, "%s:", meskafyname(label.data()));
  }
  int k = 0;
  for (int j = 0; j < m_->nvars; ++j)
    if (m_->cost[j] != 0.0) term(k++, m_->cost[j], col_[static_cast<size_t>(j)]);
  // A column that no term uses is named in the objective with a zero
  // coefficient: the reader knows only the columns the expressions use.
  for (int j = 0; j < m_->nvars; ++j)
    if (m_->cost[j] == 0.0 && m_->acol_len[j] == 0 && !(m_->qc_colcnt && m_->qc_colcnt[j] > 0))
      term(k++, 0.0, col_[static_cast<size_t>(j)]);
  if (m_->objconst != 0.0) std::fprintf(fp_, "%s\n", num(m_->objconst, true).c_str());
  if (int b = block_of_row(-1); b >= 0) ZQappendQMatrix(m_, b, col_, fp_, sep_);
  std::fputs(";\ns.t.\n", fp_);
}

int MpxWriter::rows() {
  for (int i = 0; i < m_->ncons; ++i) {
    const char t = m_->contype[i];
    if (t != 'L' && t != 'E' && t != 'G') return ZQERR_BAD_CONSTRAINT_TYPE;
    if (labels_) std::fprintf(fp_, "%s:", row_[static_cast<size_t>(i)].c_str());
    const int b = rl_.beg[static_cast<size_t>(i)], e = rl_.beg[static_cast<size_t>(i) + 1];
    const int block = block_of_row(i);
    if (b == e && block < 0) std::fputs("   0", fp_);
    for (int k = b; k < e; ++k)
      term(k - b, m_->acoef[rl_.pos[static_cast<size_t>(k)]],
           col_[static_cast<size_t>(rl_.col[static_cast<size_t>(k)])]);
    if (block >= 0) ZQappendQMatrix(m_, block, col_, fp_, sep_);
    const char rel = t == 'L' ? '<' : t == 'E' ? ' ' : '>';
    std::fprintf(fp_, "   %c= %s;\n", rel, num(m_->rhs[i], false).c_str());
  }
  return 0;
}

void MpxWriter::bounds() {
  std::fputs("BOUNDS\n", fp_);
  for (int j = 0; j < m_->nvars; ++j) {
    const double lo = m_->lb[j], up = m_->ub[j];
    if (lo == 0.0 && up == kInf) continue;
    std::fprintf(fp_, "%s <= %8s <= %s;\n", bound_text(lo).c_str(),
                 col_[static_cast<size_t>(j)].c_str(), bound_text(up).c_str());
  }
}

void MpxWriter::kinds() {
  if (!m_->vartype) return;
  auto binary = [&](int j) {
    return m_->vartype[j] == 'B' || (m_->vartype[j] == 'I' && m_->lb[j] == 0.0 && m_->ub[j] == 1.0);
  };
  auto general = [&](int j) { return m_->vartype[j] == 'I' && !binary(j); };
  for (auto [title, pick] : {std::pair{"GENERAL\n", +[](bool g, bool) { return g; }},
                             std::pair{"BINARY\n", +[](bool, bool b) { return b; }}}) {
    bool any = false;
    for (int j = 0; j < m_->nvars; ++j) {
      if (!pick(general(j), binary(j))) continue;
      if (!any) std::fputs(title, fp_);
      any = true;
      std::fprintf(fp_, "%8s;\n", col_[static_cast<size_t>(j)].c_str());
    }
  }
}

int MpxWriter::run() {
  if (m_->objsense != 1 && m_->objsense != -1) return ZQERR_BAD_OBJECTIVE_SENSE;
  io_build_row_listing(m_, rl_);
  names();
  std::fputs(m_->objsense == 1 ? "min\n" : "max\n", fp_);
  objective();
  if (int rc = rows()) return rc;
  bounds();
  kinds();
  std::fputs("\nEnd\n", fp_);
  return 0;
}

}  // namespace

extern "C" ZQ_API int ZQwriteMPXFile(ZQmodel *model, const char *path, int flags) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED || model->cb_access < 0 || has_general_terms(model))
    return model_fail(model, ZQERR_INFO_NOT_AVAILABLE);
  if (flags == 0) flags = 1;
  FILE *fp = std::fopen(path, "w");
  if (!fp) return model_fail(model, ZQERR_CANNOT_OPEN_FILE);
  int rc = 0;
  try {
    MpxWriter w(model, fp, flags);
    rc = w.run();
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (std::fclose(fp) != 0 && rc == 0) rc = ZQERR_CANNOT_OPEN_FILE;
  return rc ? model_fail(model, rc) : 0;
}
