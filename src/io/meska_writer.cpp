// Export of a linear or quadratic model as a text of the MESKA modelling
// language: the objective, one bracket-labelled row per constraint with its
// quadratic part, and bound and integrality declarations. It is a one-way
// export (the library reads no such text). Numbers are printed with as many
// digits as it takes to read back the same value, and when cleaning the
// reserved characters makes two names of a kind alike, that kind is written
// with default names. Also the small text utilities that the tuner and the
// parameter-file writer share.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "io/meska_writer.h"
#include "io/model_text_names.h"
#include "io/row_listing.h"
#include "model/model.h"
#include "model/model_names.h"
#include "tarvo.h"

namespace {

// Characters a name of the language cannot hold.
constexpr const char *kBadChars = " \t\n\r+-<>=!.]";
constexpr double kInf = 1e30;
// Stands in for an infinite side when the other side is finite: bounds of -1e30 and 5 are written
// as -1e20 and 5.
constexpr double kBoundCap = 1e20;

std::string num(double v) { return io_short_number(v); }

// Writes one model to an open file that the caller owns and closes. run() fills the row listing
// and the cleaned names first, because the section writers index them by row and column number.
class MeskaWriter {
 public:
  MeskaWriter(ZQmodel *m, FILE *fp) : m_(m), fp_(fp) {}
  int run();

 private:
  void names();
  void objective();
  int rows();
  void bounds();
  void kinds();
  // Slot 0 of the map belongs to the objective (row -1) and slot i + 1 to row i. Entries count
  // blocks from one, so row 2 reads slot 3, and a 4 there means block 3. A zero entry, or no map,
  // gives a negative result: no quadratic part.
  int block_of_row(int row) const {
    const int k = row + 1;
    if (!m_->qc_rowmap || k < 0 || k >= m_->qc_rowmap_len) return -1;
    return m_->qc_rowmap[k] - 1;
  }
  void quad(int block) {
    if (block >= 0) ZQappendQMatrix(m_, block, col_, fp_, '*');
  }

  ZQmodel *m_;
  FILE *fp_;
  RowListing rl_;
  std::vector<std::string> col_, row_;
};

// Names are cleaned for a whole kind before any is written, since a clash shows only once all are
// known: "a-b" and "a+b" may clean to the same text. Columns and rows are checked apart, so one
// kind can fall back to default names while the other keeps its own.
void MeskaWriter::names() {
  col_.resize(static_cast<size_t>(m_->nvars));
  for (int j = 0; j < m_->nvars; ++j)
    col_[static_cast<size_t>(j)] = io_clean_name(model_col_name(m_, j), kBadChars);
  auto col_default = [](int j) {
    char b[32];
    std::snprintf(b, sizeof b, "C%07d", j);
    return std::string(b);
  };
  if (io_fill_default_names(col_, col_default))
    ZQlogmod(m_, 1, "\nMESKA writer: column names are ambiguous once cleaned, default names used.");
  row_.resize(static_cast<size_t>(m_->ncons));
  for (int i = 0; i < m_->ncons; ++i)
    row_[static_cast<size_t>(i)] = io_clean_name(model_row_name(m_, i), kBadChars);
  auto row_default = [](int i) {
    char b[32];
    std::snprintf(b, sizeof b, "R%07d", i);
    return std::string(b);
  };
  if (io_fill_default_names(row_, row_default))
    ZQlogmod(m_, 1, "\nMESKA writer: row names are ambiguous once cleaned, default names used.");
}

void MeskaWriter::objective() {
  for (int j = 0; j < m_->nvars; ++j)
    if (m_->cost[j] != 0.0)
      std::fprintf(fp_, "   %s * %s\n", num(m_->cost[j]).c_str(), col_[static_cast<size_t>(j)].c_str());
  if (m_->objconst != 0.0) std::fprintf(fp_, "%s\n", num(m_->objconst).c_str());
  quad(block_of_row(-1));
  // Written even when the objective has no terms, as it closes the statement opened by run().
  std::fputs(";\n", fp_);
}

int MeskaWriter::rows() {
  for (int i = 0; i < m_->ncons; ++i) {
    const char t = m_->contype[i];
    // An unknown type stops the export here; the rows already written stay in the file.
    if (t != 'L' && t != 'E' && t != 'G') return ZQERR_BAD_CONSTRAINT_TYPE;
    std::fprintf(fp_, "[%s]\n", row_[static_cast<size_t>(i)].c_str());
    const int b = rl_.beg[static_cast<size_t>(i)], e = rl_.beg[static_cast<size_t>(i) + 1];
    const int block = block_of_row(i);
    // A row with neither linear entries nor a quadratic block gets a zero, so that its relation
    // still has a left side.
    if (b == e && block < 0) std::fputs("   0", fp_);
    // The listing gives a row's columns and, in `pos`, where each coefficient lies in the model's
    // `acoef` array.
    for (int k = b; k < e; ++k)
      std::fprintf(fp_, "   %s * %s\n", num(m_->acoef[rl_.pos[static_cast<size_t>(k)]]).c_str(),
                   col_[static_cast<size_t>(rl_.col[static_cast<size_t>(k)])].c_str());
    quad(block);
    const char rel = t == 'L' ? '<' : t == 'E' ? '=' : '>';
    std::fprintf(fp_, "   %c %s;\n", rel, num(m_->rhs[i]).c_str());
  }
  return 0;
}

// A column with bounds 0 and 1e30 gets no line, so the text relies on that being the language's
// default. Free columns are tested first, so @BND is left for the rest.
void MeskaWriter::bounds() {
  for (int j = 0; j < m_->nvars; ++j) {
    const double lo = m_->lb[j], up = m_->ub[j];
    const char *nm = col_[static_cast<size_t>(j)].c_str();
    if (lo <= -kInf && up >= kInf)
      std::fprintf(fp_, "@FREE (%8s);\n", nm);
    else if (!(lo == 0.0 && up == kInf))
      std::fprintf(fp_, "@BND  (%s,%8s,%s);\n", num(std::max(lo, -kBoundCap)).c_str(), nm,
                   num(std::min(up, kBoundCap)).c_str());
  }
}

// An integer column with bounds 0 and 1 is declared binary as well. Types other than 'B' and 'I'
// get no line.
void MeskaWriter::kinds() {
  if (!m_->vartype) return;
  for (int j = 0; j < m_->nvars; ++j) {
    const char t = m_->vartype[j];
    const char *nm = col_[static_cast<size_t>(j)].c_str();
    if (t == 'B' || (t == 'I' && m_->lb[j] == 0.0 && m_->ub[j] == 1.0))
      std::fprintf(fp_, "@BIN (%8s);\n", nm);
    else if (t == 'I')
      std::fprintf(fp_, "@GIN (%8s);\n", nm);
  }
}

int MeskaWriter::run() {
  io_build_row_listing(m_, rl_);
  names();
  std::fputs("model:\n", fp_);
  if (m_->objsense != 1 && m_->objsense != -1) return ZQERR_BAD_OBJECTIVE_SENSE;
  std::fputs(m_->objsense == 1 ? "[OBJ] min=\n" : "[OBJ] max=\n", fp_);
  objective();
  if (int rc = rows()) return rc;
  bounds();
  kinds();
  std::fputs("\nend\n", fp_);
  return 0;
}

}  // namespace

// The terms stand inside a factor of 0.5, so off-diagonal values are doubled: a stored 3 for x and
// y is written as 6 and contributes 3*x*y, while a stored 4 for x with itself contributes 2*x*x.
void ZQappendQMatrix(ZQmodel *model, int block, const std::vector<std::string> &names,
                        FILE *fp, char sep) {
  std::fprintf(fp, "   %s%c%s\n", io_short_number(0.5).c_str(), sep, "(");
  const int beg = model->qc_beg[block], cnt = model->qc_cnt[block];
  for (int k = 0; k < cnt; ++k) {
    const int p = beg + k;
    const std::string &a = names[static_cast<size_t>(model->qc_col1[p])];
    const std::string &b = names[static_cast<size_t>(model->qc_col2[p])];
    // The diagonal is recognised by equal names, not equal column numbers, so the names passed in
    // must be unique; two columns sharing one would lose the doubling.
    const double v = a == b ? model->qc_val[p] : 2.0 * model->qc_val[p];
    std::fprintf(fp, "   %s%c%s%c%s\n", io_short_number(v).c_str(), sep, a.c_str(), sep, b.c_str());
    if ((k + 1) % 5 == 0) std::fputs("\n", fp);
  }
  // No line feed follows, because the caller finishes the statement with a relation or a
  // semicolon.
  std::fprintf(fp, "  %s ", ")");
}

// Works in place and keeps the length: "net-cost.1" becomes "net_cost_1". Different names can end
// up alike, and nothing here checks for that.
char *meskafyname(char *name) {
  if (!name) return name;
  for (char *p = name; *p; ++p)
    if (std::strchr(kBadChars, *p)) *p = '_';
  return name;
}

// The end is trimmed first, so `n` is already the shortened length when the rest moves to the
// front. For "  ab " n drops to 4, lead is 2, and three bytes move: the two letters and the zero.
// A text of blanks becomes empty.
char *ZQI_strtrim(char *text) {
  if (!text) return text;
  size_t n = std::strlen(text);
  while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = '\0';
  size_t lead = 0;
  while (lead < n && std::isspace(static_cast<unsigned char>(text[lead]))) ++lead;
  if (lead > 0) std::memmove(text, text + lead, n - lead + 1);
  return text;
}

// Any path that stat can reach counts, directories included; null gives 0.
int ZQI_IsFileExist(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0 ? 1 : 0;
}

extern "C" ZQ_API int ZQwriteMESKAFile(ZQmodel *model, const char *path) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  // Checked before the file is opened, because mode "w" would empty an existing file.
  if (model->status == ZQ_STATUS_UNLOADED || model->cb_access < 0)
    return model_fail(model, ZQERR_INFO_NOT_AVAILABLE);
  FILE *fp = std::fopen(path, "w");
  if (!fp) return model_fail(model, ZQERR_CANNOT_OPEN_FILE);
  int rc = 0;
  // The exception is turned into a code here so that it does not cross the C interface and the
  // file is still closed below.
  try {
    MeskaWriter w(model, fp);
    rc = w.run();
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // Buffered output may fail only when it is flushed at closing, so the result counts. An earlier
  // error code takes precedence.
  if (std::fclose(fp) != 0 && rc == 0) rc = ZQERR_CANNOT_OPEN_FILE;
  return rc ? model_fail(model, rc) : 0;
}
