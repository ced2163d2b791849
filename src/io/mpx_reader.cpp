// Reading an MPX model (ZQreadMPXFile, ZQreadMPXStream). The text is copied
// and rewritten so that its algebraic part (the objective as a relation with
// 0, then the constraints) can be parsed by the expression library, which is
// loaded through the environment's binding on first use and hands the model
// back as instruction lists. The reader then reads the declaration sections
// itself, loads the lists into the model and names its variables and rows.
// Nothing is loaded until every part has been read, so a failed read leaves
// the model empty; the failing line is recorded for the file-error query.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "env/env.h"
#include "io/file_error.h"
#include "io/lp_tokens.h"
#include "io/mpx_format.h"
#include "io/rowwise_builder.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr long long kMaxText = 0x7ffffffe;

// The arrays the library returns (allocated with mupMalloc).
struct LibraryModel {
  int nobjs = 0, nrows = 0, nvars = 0, ncode = 0, nnums = 0, status = 0;
  int *sense = nullptr, *objbeg = nullptr, *objlen = nullptr, *rowbeg = nullptr, *rowlen = nullptr,
      *code = nullptr;
  char *rowtype = nullptr, *vartype = nullptr;
  double *nums = nullptr, *values = nullptr, *lb = nullptr, *ub = nullptr;
  ~LibraryModel() {
    for (void *p :
         {static_cast<void *>(sense), static_cast<void *>(objbeg), static_cast<void *>(objlen),
          static_cast<void *>(rowbeg), static_cast<void *>(rowlen), static_cast<void *>(code),
          static_cast<void *>(rowtype), static_cast<void *>(vartype), static_cast<void *>(nums),
          static_cast<void *>(values), static_cast<void *>(lb), static_cast<void *>(ub)})
      std::free(p);
  }
};

struct MpxRead {
  ZQmodel *model = nullptr;
  MuParserLibrary *lib = nullptr;
  MpxCalls calls{};
  void *parser = nullptr;
  std::vector<char> text;  // the rewritten copy, zero-terminated
  int verbosity = 0;
  int error_line = 0;  // the file line of a failure
  LibraryModel d;
  std::vector<std::string> labels;  // per statement: objective, then rows
  size_t algebra_end = 0;           // the ';' that ends the algebraic part
  int section_lines = 0;
  bool end_seen = false;
  ~MpxRead() {
    if (parser) calls.release(parser);
  }
  // The file line (from 1) of a position of the text.
  int line_at(size_t pos) const {
    pos = std::min(pos, text.size());
    return 1 +
           static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(pos), '\n'));
  }
};

// A parser set up as the reader needs it: 0 or 2015.
int create_parser(MpxRead &r) {
  r.parser = r.calls.create(0);
  if (!r.parser) return ZQERR_INTERNAL_ERROR;
  void *p = r.parser;
  r.calls.enable_order(p, 1);
  if (r.calls.error(p)) return ZQERR_INTERNAL_ERROR;
  r.calls.set_error_handler(p, mupCallbackOnError);
  if (r.calls.error(p)) return ZQERR_INTERNAL_ERROR;
  r.calls.set_arg_sep(p, ';');
  if (r.calls.error(p)) return ZQERR_INTERNAL_ERROR;
  r.calls.set_dec_sep(p, '.');
  if (r.calls.error(p)) return ZQERR_INTERNAL_ERROR;
  r.calls.set_var_factory(p, mupCallbackAddVariableDyn, r.lib, mupMalloc);
  return r.calls.error(p) ? ZQERR_INTERNAL_ERROR : 0;
}

// The library's status of a failed extraction as the reader's code. A
// statement the parser refuses is an error of the model file.
int extraction_error(int status) {
  switch (status) {
    case MUP_MPI_NO_MEMORY:
      return ZQERR_OUT_OF_MEMORY;
    case MUP_MPI_NO_EXPRESSION:
    case MUP_MPI_NO_ORDER:
      return ZQERR_INTERNAL_ERROR;
    case MUP_MPI_SYNTAX:
    case MUP_MPI_NOT_RELATION:
      return ZQERR_BAD_MPS_FILE;
    default:
      return ZQERR_BAD_MPI_FILE;
  }
}

// Rewrites the text and has the library parse its algebraic part.
int parse_algebra(MpxRead &r) {
  char *text = r.text.data();
  char *const end = text + r.text.size() - 1;
  char *rest = nullptr;
  if (zqi_fix_mpx(r.model, text, end - text, &rest)) return r.error_line = 1, ZQERR_BAD_MPI_FILE;
  char *keyword = nullptr;
  char *semi = mpx_find_algebra_end(rest, end, &keyword);
  if (!semi)
    return r.error_line = r.line_at(static_cast<size_t>(keyword - text)), ZQERR_BAD_MPI_FILE;
  r.algebra_end = static_cast<size_t>(semi - text);
  *semi = '\0';
  if (!mpx_double_equalities(rest, semi))
    return r.error_line = r.line_at(r.algebra_end), ZQERR_BAD_MPI_FILE;
  r.labels = mpx_statement_labels(text, semi);
  r.calls.set_expr(r.parser, text);
  if (r.calls.error(r.parser)) return ZQERR_INTERNAL_ERROR;
  LibraryModel &d = r.d;
  r.calls.get_mpi_data(r.parser, &d.nobjs, &d.nrows, &d.nvars, &d.sense, &d.rowtype, &d.vartype,
                       &d.objbeg, &d.objlen, &d.rowbeg, &d.rowlen, &d.code, &d.ncode, &d.nums,
                       &d.nnums, &d.values, &d.lb, &d.ub, &d.status);
  if (r.calls.error(r.parser) || d.status != MUP_MPI_OK) {
    r.error_line = r.line_at(static_cast<size_t>(std::max(0, r.calls.error_pos(r.parser))));
    return extraction_error(d.status);
  }
  *semi = ';';
  return 0;
}

int read_sections(MpxRead &r) {
  MpxSections s{&r.calls, r.parser, r.model, r.verbosity, r.d.nvars, r.d.vartype, r.d.lb, r.d.ub};
  const size_t from = r.algebra_end + 1;
  const int rc =
      mpx_read_sections(s, r.text.data() + from, static_cast<long long>(r.text.size() - 1 - from));
  r.section_lines = s.lines;
  r.end_seen = s.end_seen;
  if (rc) r.error_line = r.line_at(from) - 1 + std::max(1, s.lines);
  return rc;
}

// Names of the variables (the library's, then "AUX%07d" for variables the
// loading added) and rows (each statement's label, else "R%07d"; "RX%07d"
// for added rows).
int load_names(MpxRead &r, const char *title) {
  const int n = r.model->nvars, m = r.model->ncons;
  std::vector<std::string> cols(static_cast<size_t>(n)), rows(static_cast<size_t>(m));
  char buf[32];
  for (int j = 0; j < n; ++j) {
    const char *name = j < r.d.nvars ? r.calls.name_by_order(r.parser, j) : nullptr;
    if (!name)
      std::snprintf(buf, sizeof buf, j < r.d.nvars ? "C%07d" : "AUX%07d",
                    j < r.d.nvars ? j : j - r.d.nvars);
    cols[static_cast<size_t>(j)] = name ? name : buf;
  }
  for (int i = 0; i < m; ++i) {
    const size_t k = static_cast<size_t>(i) + 1;
    if (i < r.d.nrows && k < r.labels.size() && !r.labels[k].empty()) {
      rows[static_cast<size_t>(i)] = r.labels[k];
      continue;
    }
    std::snprintf(buf, sizeof buf, i < r.d.nrows ? "R%07d" : "RX%07d",
                  i < r.d.nrows ? i : i - r.d.nrows);
    rows[static_cast<size_t>(i)] = buf;
  }
  std::vector<char *> colp, rowp;
  for (auto &c : cols) colp.push_back(c.data());
  for (auto &s : rows) rowp.push_back(s.data());
  const char *objname = !r.labels.empty() && !r.labels[0].empty() ? r.labels[0].c_str() : nullptr;
  const bool titled = r.model->title && *r.model->title;
  return ZQloadNameData(r.model, titled ? nullptr : title, objname, nullptr, nullptr, nullptr,
                        m ? rowp.data() : nullptr, n ? colp.data() : nullptr, nullptr);
}

int load_model(MpxRead &r, const char *title) {
  const LibraryModel &d = r.d;
  if (int rc = ZQloadInstruct(r.model, d.nrows, d.nobjs, d.nvars, d.nnums, d.sense, d.rowtype,
                              d.vartype, d.code, d.ncode, nullptr, d.nums, d.values, d.objbeg,
                              d.objlen, d.rowbeg, d.rowlen, d.lb, d.ub))
    return rc;
  return load_names(r, title);
}

void record_failure(MpxRead &r) {
  char text[64];
  std::snprintf(text, sizeof text, "Error at line %d.", r.error_line);
  io_set_file_error(r.model, r.error_line, text);
  ZQlogmod(r.model, 1, "\n%s", text);
  if (r.verbosity >= 2) std::printf("\n%s", text);
}

int run(MpxRead &r, const char *title) {
  int rc = create_parser(r);
  if (!rc) rc = parse_algebra(r);
  if (!rc) rc = read_sections(r);
  if (rc) {
    record_failure(r);
    return rc;
  }
  if ((rc = load_model(r, title))) return rc;
  if (!r.end_seen && r.verbosity >= 2) std::printf("\nMissing token 'END'");
  ZQlogmod(r.model, r.verbosity, "\nProcessed %d lines in MPX format.", r.section_lines);
  return ZQI_LoadAllStats(r.model);
}

// The reader behind both entry points; `title` names an untitled model.
int read_mpx(ZQmodel *model, const char *text, long long length, const char *title) {
  MpxRead r;
  r.model = model;
  r.text.assign(text, text + std::max(0LL, length));
  r.text.push_back('\0');
  ZQenv *env = model->env;
  if (!env->muparserBinding)
    if (int rc = ZQloadMuParser(env)) return rc;
  r.lib = static_cast<MuParserLibrary *>(env->muparserBinding);
  if (!r.lib || !r.lib->entry[MUP_mupCreate]) return ZQERR_EXTSOLVER_FUNC_NOT_INSTALLED;
  if (!mpx_bind_calls(r.lib, &r.calls)) return ZQERR_EXTSOLVER_FUNC_NOT_INSTALLED;
  if (int rc = zqi_reader_verbosity(model, &r.verbosity)) return rc;
  io_clear_file_error(model);
  const int rc = run(r, title);
  std::fflush(stdout);
  return rc;
}

int guarded_read(ZQmodel *model, const char *text, long long length, const char *title) {
  if (model->ncons > 0 || model->nvars > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  try {
    const int rc = read_mpx(model, text, length, title);
    return rc ? model_fail(model, rc) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

}  // namespace

extern "C" ZQ_API int ZQreadMPXStream(ZQmodel *model, const char *text, int length) {
  if (!model || !text) return ZQERR_ILLEGAL_NULL_POINTER;
  char title[64];
  std::snprintf(title, sizeof title, "Stream_%p", static_cast<void *>(model));
  return guarded_read(model, text, length, title);
}

extern "C" ZQ_API int ZQreadMPXFile(ZQmodel *model, const char *path) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->ncons > 0 || model->nvars > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  char *text = nullptr;
  long long length = 0;
  if (int rc = zqi_file2str(model->env, path, &text, &length, kMaxText))
    return model_fail(model, rc);
  const int rc = guarded_read(model, text, length, path);
  std::free(text);
  return rc;
}
