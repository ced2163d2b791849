// Row-wise model builder: the algebraic readers store the objective and every
// constraint as a row of (column, coefficient) entries while they parse, and
// create columns as names appear. At the end the rows are transposed into the
// model's column-wise form and installed through the model's load calls, so
// the model holds nothing from a read that failed.
#include "io/rowwise_builder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_set>

#include "io/lp_tokens.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// Gathers a model row by row in a ReadContext and passes it to the model in one step at the end.
// After zqi_open_context, a parser turns names into column indices, collects terms with
// zqi_addTerm and closes each row with zqi_putObjective or zqi_putConstraint, which share
// append_row. The objective has to be stored first, because storing it resets the row arrays.
// ZQtransposeModel then installs the result, and zqi_close_context frees the column-name storage,
// which must live until then.
constexpr unsigned int kExpectedNames = 10000;
constexpr double kInf = 1e30;

// Sums the terms of repeated columns into the first occurrence, keeping the
// order of first appearance; a sum that cancels stays as a zero entry.
void merge_repeated(ReadContext *ctx) {
  auto &col = ctx->term_col;
  auto &val = ctx->term_val;
  if (ctx->first_pos.size() < static_cast<size_t>(ctx->ncols))
    ctx->first_pos.resize(std::max<size_t>(2 * ctx->first_pos.size(), ctx->ncols), 0);
  // Terms (3, 2.0), (5, 1.0), (3, 4.0) set first_pos[3] = 1 and first_pos[5] = 2; the third term
  // finds 1 and adds into val[0], leaving (3, 6.0), (5, 1.0). Compacting in place works because
  // put never passes k.
  size_t put = 0;
  for (size_t k = 0; k < col.size(); ++k) {
    int &pos = ctx->first_pos[static_cast<size_t>(col[k])];
    if (pos) {
      val[static_cast<size_t>(pos - 1)] += val[k];
      continue;
    }
    col[put] = col[k];
    val[put] = val[k];
    pos = static_cast<int>(++put);
  }
  // Only the slots this row touched are reset, so the cost follows the row's length, not the
  // column count. A slot left set would make the next row add into a wrong position.
  for (size_t k = 0; k < put; ++k) ctx->first_pos[static_cast<size_t>(col[k])] = 0;
  col.resize(put);
  val.resize(put);
}

// Closes the pending row: its entries go to the end of the entry arrays, their new size becomes
// the begin of the next row, and the term lists are emptied for it. No terms at all gives a valid
// empty row.
void append_row(ReadContext *ctx) {
  merge_repeated(ctx);
  ctx->ent_col.insert(ctx->ent_col.end(), ctx->term_col.begin(), ctx->term_col.end());
  ctx->ent_val.insert(ctx->ent_val.end(), ctx->term_val.begin(), ctx->term_val.end());
  ctx->row_beg.push_back(static_cast<int>(ctx->ent_col.size()));
  ctx->term_col.clear();
  ctx->term_val.clear();
}

int add_column(ReadContext *ctx, const char *name) {
  const unsigned int before = ctx->names.count;
  const int rc = HashTable_Insert(&ctx->names, name, ctx->ncols, &ctx->colname_ptr,
                                  &ctx->colname_text);
  if (rc == -1) return -1;
  if (ctx->names.count != before + 1) return -3;  // the table could not grow
  ++ctx->ncols;
  // The bound and type arrays are either empty or hold one value per column, so once they exist
  // each new column must extend them with its defaults.
  if (!ctx->lb.empty()) {
    ctx->lb.push_back(0.0);
    ctx->ub.push_back(kInf);
  }
  if (!ctx->vtype.empty()) ctx->vtype.push_back('C');
  return ctx->ncols - 1;
}

// Checks that no non-empty row name occurs twice. 0 or 2003.
int check_row_names(const ReadContext *ctx) {
  // The views point into rname_store, which must not grow while the set is in use. Unnamed rows
  // are empty texts and may repeat.
  std::unordered_set<std::string_view> seen;
  seen.reserve(ctx->rname_off.size());
  for (int off : ctx->rname_off) {
    std::string_view s(ctx->rname_store.c_str() + off);
    if (!s.empty() && !seen.insert(s).second) return ZQERR_BAD_MPS_FILE;
  }
  return 0;
}

bool any_row_name(const ReadContext *ctx) {
  for (int off : ctx->rname_off)
    if (ctx->rname_store[static_cast<size_t>(off)] != '\0') return true;
  return false;
}

// The column-wise arrays of the constraint rows (rows 1 and up).
struct ColumnForm {
  std::vector<double> cost;
  // beg has one more element than there are columns; idx holds constraint numbers from 0, one less
  // than the row number in the context.
  std::vector<int> beg, idx;
  std::vector<double> val;
};

void build_columns(const ReadContext *ctx, ColumnForm &f) {
  const int n = ctx->ncols;
  const int nrows = static_cast<int>(ctx->row_beg.size()) - 1;
  // Row 0 becomes a dense cost vector. Plain assignment is enough because merge_repeated left at
  // most one entry per column in a row.
  f.cost.assign(static_cast<size_t>(n), 0.0);
  for (int k = ctx->row_beg[0]; k < ctx->row_beg[1]; ++k)
    f.cost[static_cast<size_t>(ctx->ent_col[static_cast<size_t>(k)])] =
        ctx->ent_val[static_cast<size_t>(k)];
  const int first = ctx->row_beg[1];
  const size_t nnz = ctx->ent_col.size() - static_cast<size_t>(first);
  f.beg.assign(static_cast<size_t>(n) + 1, 0);
  // Counts are stored one slot up: columns with 1, 3 and 0 entries give 0 1 3 0, which the running
  // sum turns into the begins 0 1 4 4.
  for (size_t k = static_cast<size_t>(first); k < ctx->ent_col.size(); ++k)
    ++f.beg[static_cast<size_t>(ctx->ent_col[k]) + 1];
  for (int j = 0; j < n; ++j) f.beg[static_cast<size_t>(j) + 1] += f.beg[static_cast<size_t>(j)];
  f.idx.resize(nnz);
  f.val.resize(nnz);
  std::vector<int> next(f.beg.begin(), f.beg.end() - 1);
  // Rows in increasing order, so row indices ascend within every column.
  for (int r = 1; r < nrows; ++r) {
    for (int k = ctx->row_beg[static_cast<size_t>(r)]; k < ctx->row_beg[static_cast<size_t>(r) + 1];
         ++k) {
      const size_t pos =
          static_cast<size_t>(next[static_cast<size_t>(ctx->ent_col[static_cast<size_t>(k)])]++);
      f.idx[pos] = r - 1;
      f.val[pos] = ctx->ent_val[static_cast<size_t>(k)];
    }
  }
}

// Installs the column types: through the variable-type load, or as the
// reader set them (a binary keeps the bounds its entries gave it).
int install_types(ZQmodel *model, const ReadContext *ctx, bool through_loader) {
  const int n = ctx->ncols;
  if (ctx->vtype.empty() || n == 0) return 0;
  if (through_loader) {
    bool any = false;
    for (char c : ctx->vtype) any = any || c != 'C';
    if (!any) return 0;
    std::string types(ctx->vtype.begin(), ctx->vtype.end());
    return ZQloadVarType(model, types.c_str());
  }
  // The array covers the model's allocated columns, not just those read; the surplus is filled
  // with 'C'.
  const int cap = std::max(n, model->nvars_alloc);
  char *vt = static_cast<char *>(std::malloc(static_cast<size_t>(cap)));
  if (!vt) return ZQERR_OUT_OF_MEMORY;
  std::memset(vt, 'C', static_cast<size_t>(cap));
  std::memcpy(vt, ctx->vtype.data(), static_cast<size_t>(n));
  // The old array is freed only once the new one is complete, so a failed allocation leaves the
  // model's types as they were.
  std::free(model->vartype);
  model->vartype = vt;
  return ZQI_LoadIntStats(model);
}

int install_names(ZQmodel *model, const ReadContext *ctx, const char *title, bool replace) {
  // These are pointers into the context's own name storage, so the context must stay open during
  // the load.
  std::vector<char *> rn, cn(ctx->colname_ptr, ctx->colname_ptr + ctx->ncols);
  if (any_row_name(ctx)) {
    rn.reserve(ctx->rname_off.size());
    for (int off : ctx->rname_off)
      rn.push_back(const_cast<char *>(ctx->rname_store.c_str()) + off);
  }
  const char *t = model->title && !replace ? nullptr : title;
  return ZQloadNameData(model, t, nullptr, nullptr, nullptr, nullptr,
                        rn.empty() ? nullptr : rn.data(), cn.empty() ? nullptr : cn.data(),
                        nullptr);
}

int install(ZQmodel *model, ReadContext *ctx, const TransposeOptions &opt) {
  // Duplicate row names are refused before the model is touched.
  if (int rc = check_row_names(ctx)) return rc;
  zqi_addProblem(ctx);
  ColumnForm f;
  build_columns(ctx, f);
  const int m = static_cast<int>(ctx->rhs.size()), n = ctx->ncols;
  int rc = ZQloadLPData(model, m, n, ctx->objsense, ctx->objconst, f.cost.data(), ctx->rhs.data(),
                        ctx->rtype.data(), static_cast<int>(f.idx.size()), f.beg.data(), nullptr,
                        f.val.data(), f.idx.data(), ctx->lb.data(), ctx->ub.data());
  if (rc) return rc;
  if (!rc) rc = install_names(model, ctx, opt.title, opt.replace_title);
  if (!rc) rc = install_types(model, ctx, opt.types_through_loader);
  if (!rc) rc = ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_LINEARITY, 1);
  if (!rc) {
    model->status = ZQ_STATUS_LOADED;
    rc = ZQI_LoadBaseStats(model);
  }
  if (!rc) rc = ZQI_LoadIntStats(model);
  // The model already holds the LP data here, so an error in any later step has to clear it again.
  if (rc) {
    model_clear_after_failed_load(model);
    return rc;
  }
  if (model->stats && !model_in_any_solve_mode(model)) model->stats->complete = 1;
  return 0;
}

}  // namespace

int zqi_open_context(ReadContext *ctx, ZQmodel *model) {
  ZQclearHashTable(&ctx->names);
  ctx->colname_ptr = nullptr;
  ctx->colname_text = nullptr;
  ctx->rowname_capacity = static_cast<int>(kExpectedNames);
  ctx->model = model;
  ctx->objsense = 1;
  ctx->objconst = 0.0;
  ctx->have_objective = false;
  ctx->ncols = 0;
  try {
    ctx->term_col.reserve(kExpectedNames);
    ctx->term_val.reserve(kExpectedNames);
    ctx->rname_store.reserve(kExpectedNames);
    // The single 0 is the begin of row 0; append_row relies on it and adds only row ends.
    ctx->row_beg.assign(1, 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return HashTable_Initialize(&ctx->names, &ctx->colname_ptr, &ctx->colname_text,
                              kExpectedNames);
}

void zqi_close_context(ReadContext *ctx) {
  HashTable_Delete(&ctx->names);
  std::free(ctx->colname_ptr);
  std::free(ctx->colname_text);
  ctx->colname_ptr = nullptr;
  ctx->colname_text = nullptr;
}

// The index must belong to an existing column, since merge_repeated uses it unchecked. Repeating a
// column is fine.
void zqi_addTerm(ReadContext *ctx, int col, double val) {
  ctx->term_col.push_back(col);
  ctx->term_val.push_back(val);
}

int zqi_putObjective(ReadContext *ctx, int sense) {
  try {
    ctx->objsense = sense;
    // Entries start over from row 0, but rhs, rtype and rname_off are kept, so this must run
    // before the first constraint. Until then a second objective simply replaces the first.
    ctx->row_beg.assign(1, 0);
    ctx->ent_col.clear();
    ctx->ent_val.clear();
    append_row(ctx);
    ctx->have_objective = true;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int zqi_putConstraint(ReadContext *ctx, char type, const char *name, double rhs) {
  try {
    append_row(ctx);
    ctx->rhs.push_back(rhs);
    ctx->rtype.push_back(type);
    // An offset is kept instead of a pointer because the store may move when it grows.
    ctx->rname_off.push_back(static_cast<int>(ctx->rname_store.size()));
    ctx->rname_store.append(name ? name : "");
    ctx->rname_store.push_back('\0');
    ctx->rowname_capacity = static_cast<int>(std::min<size_t>(ctx->rname_store.capacity(), 0x7fffffff));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int zqi_lookupColumn(ReadContext *ctx, const char *name) {
  int value = -1;
  if (HashTable_Lookup(&ctx->names, name, &value) < 0) return -1;
  return value;
}

int zqi_findOrAddColumn(ReadContext *ctx, const char *name) {
  const int col = zqi_lookupColumn(ctx, name);
  if (col >= 0) return col;
  try {
    return add_column(ctx, name);
  } catch (const std::bad_alloc &) {
    return -3;
  }
}

int zqi_readColname(ReadContext *ctx, const char **cur, bool create, const char *terminators) {
  const char *b = *cur, *e = b;
  while (*e && !std::strchr(terminators, *e)) ++e;
  // Tested before the copy into the fixed buffer, and before *cur is written, so the cursor still
  // points at the name.
  if (e - b > ZQI_LP_TOKEN_MAX) return -2;
  char name[ZQI_LP_TOKEN_MAX + 1];
  std::memcpy(name, b, static_cast<size_t>(e - b));
  name[e - b] = '\0';
  const int col = create ? zqi_findOrAddColumn(ctx, name) : zqi_lookupColumn(ctx, name);
  // Running out of memory also leaves the cursor in place, whereas an unknown name (-1) is stepped
  // over like a found one.
  if (col == -3) return col;
  if (zqi_isWhite(*e)) ++e;
  *cur = e;
  return col;
}

int zqi_addProblem(ReadContext *ctx) {
  try {
    // An empty array means no bounds yet. With no columns the assign leaves it empty, and a later
    // call builds it at full size.
    if (ctx->lb.empty()) ctx->lb.assign(static_cast<size_t>(ctx->ncols), 0.0);
    if (ctx->ub.empty()) ctx->ub.assign(static_cast<size_t>(ctx->ncols), kInf);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int zqi_putBoundByIndex(ReadContext *ctx, int col, int kind, double value) {
  if (kind != 0 && kind != 1 && kind != 3 && kind != 4) return ZQERR_INTERNAL_ERROR;
  if (col < 0 || col >= ctx->ncols) return ZQERR_VARIABLE_NOT_FOUND;
  if (int rc = zqi_addProblem(ctx)) return rc;
  const size_t c = static_cast<size_t>(col);
  if (kind == 0) ctx->lb[c] = value;
  if (kind == 1) ctx->ub[c] = value;
  // The value is the upper limit, so 1e30 gives the range -1e30 to 1e30.
  if (kind == 3) ctx->ub[c] = value, ctx->lb[c] = -value;
  if (kind == 4) ctx->lb[c] = ctx->ub[c] = value;
  return 0;
}

int zqi_changeVarTypeByIndex(ReadContext *ctx, int col, char type) {
  if (col < 0 || col >= ctx->ncols) return ZQERR_VARIABLE_NOT_FOUND;
  try {
    if (ctx->vtype.empty()) ctx->vtype.assign(static_cast<size_t>(ctx->ncols), 'C');
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  ctx->vtype[static_cast<size_t>(col)] = type;
  return 0;
}

int zqi_putBound(ReadContext *ctx, const char *name, int kind, double value) {
  if (kind != 0 && kind != 1) return -1;
  const int col = zqi_lookupColumn(ctx, name);
  if (col < 0) return ZQERR_VARIABLE_NOT_FOUND;
  return zqi_putBoundByIndex(ctx, col, kind, value);
}

int zqi_changeVarType(ReadContext *ctx, const char *name, char type) {
  const int col = zqi_lookupColumn(ctx, name);
  if (col < 0) return ZQERR_VARIABLE_NOT_FOUND;
  return zqi_changeVarTypeByIndex(ctx, col, type);
}

int zqi_changeVarType2(ReadContext *ctx, int k) {
  // A k of 5 with 3 columns changes all 3; zero or a negative k changes none.
  const int last = std::min(k, ctx->ncols);
  for (int j = 0; j < last; ++j)
    if (int rc = zqi_changeVarTypeByIndex(ctx, j, 'I')) return rc;
  return 0;
}

int ZQtransposeModel(ZQmodel *model, ReadContext *ctx, const TransposeOptions &opt) {
  // build_columns reads row 0 as the objective and needs row_beg[1], which exists only after a row
  // was stored.
  if (!ctx->have_objective) return ZQERR_BAD_MPS_FILE;
  try {
    return install(model, ctx, opt);
  } catch (const std::bad_alloc &) {
    // With no rows or columns in the model, memory ran out before any data was installed and there
    // is nothing to clear.
    if (model->ncons > 0 || model->nvars > 0) model_clear_after_failed_load(model);
    return ZQERR_OUT_OF_MEMORY;
  }
}

// LP level -1 with MIP level 2 gives 2, and two negative levels give 0, so the result is never
// below 0. On an error *verbosity is not written.
int zqi_reader_verbosity(ZQmodel *model, int *verbosity) {
  int lp = 0, mip = 0;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_LP_PRINTLEVEL, &lp)) return rc;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_MIP_PRINTLEVEL, &mip)) return rc;
  *verbosity = std::max(std::max(lp, 0), mip);
  return 0;
}
