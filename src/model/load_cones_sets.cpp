// Loading cones, semidefinite blocks, sets, all-different groups and
// indicator constraints. Every loader checks its whole input against the
// model first and only then replaces the data of its family, so a refused
// call leaves the model as it was.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "model/structured_data.h"

// Copies structured constraint data from caller arrays into memory the model owns. A load function
// builds the replacement in fresh buffers, releases the old data through the matching free
// function, stores the new pointers and counts, and then calls struct_invalidate_results. Cones,
// blocks, sets and all-different groups finish with a statistics step whose result becomes the
// return value; indicators return 0 directly. The free functions null the pointers and zero the
// counts as well, so they can run on an empty family. Counts and arrays must change together,
// because the nested frees loop by count.
void struct_free_cones(ZQmodel *m) {
  std::free(m->cone_type), std::free(m->cone_alpha), std::free(m->cone_beg);
  std::free(m->cone_col), std::free(m->cone_cnt), std::free(m->cone_of_col);
  m->cone_type = nullptr, m->cone_alpha = nullptr, m->cone_beg = nullptr;
  m->cone_col = nullptr, m->cone_cnt = nullptr, m->cone_of_col = nullptr;
  m->ncones = m->ncone_nnz = m->ncone_nnz_alloc = 0;
  if (m->sol) {
    std::free(m->sol->dj_cone);
    m->sol->dj_cone = nullptr;
  }
}

// Resets open_set together with the arrays, because an index into the old sets means nothing once
// they are gone. ZQloadSETSData relies on this reset just before it stores its new arrays.
void struct_free_sets(ZQmodel *m) {
  std::free(m->set_type), std::free(m->set_card), std::free(m->set_beg);
  std::free(m->set_col), std::free(m->set_cnt), std::free(m->set_dropped);
  std::free(m->set_state);
  m->set_type = nullptr, m->set_card = nullptr, m->set_beg = nullptr;
  m->set_col = nullptr, m->set_cnt = nullptr, m->set_dropped = nullptr, m->set_state = nullptr;
  m->nsets = m->nsets_alloc = m->nset_nnz = m->nset_nnz_alloc = 0;
  m->open_set = -1;
}

// Each block owns its own var array, so those go first, while posd_blocks can still be read. The
// pointer test in the loop condition covers a positive count with no array behind it.
void struct_free_posd(ZQmodel *m) {
  for (int k = 0; k < m->nPOSD && m->posd_blocks; ++k) std::free(m->posd_blocks[k].var);
  std::free(m->posd_blocks);
  m->posd_blocks = nullptr;
  m->nPOSD = 0;
}

// Same order as for the blocks: the column list of each group is released before the array that
// holds the groups. Column types and bounds that ZQloadALLDIFFData changed stay as they are.
void struct_free_alldiff(ZQmodel *m) {
  for (int k = 0; k < m->nalldiff && m->alldiff_data; ++k) std::free(m->alldiff_data[k].cols);
  std::free(m->alldiff_data);
  m->alldiff_data = nullptr;
  m->nalldiff = 0;
}

// Returns 0 when a cone of this type may have this many members, otherwise an error code. 'Q' and
// 'R' have a minimum size, while 'E' and 'P' need exactly three, so a 'P' cone with four columns
// is refused. An unknown letter gets a different code from a wrong length.
int struct_cone_count_check(char type, int count) {
  switch (type) {
    case 'Q':
      return count >= 1 ? 0 : ZQERR_BAD_COLUMN_LENGTHS;
    case 'R':
      return count >= 2 ? 0 : ZQERR_BAD_COLUMN_LENGTHS;
    case 'E':
    case 'P':
      return count == 3 ? 0 : ZQERR_BAD_COLUMN_LENGTHS;
    default:
      return ZQERR_BAD_CONSTRAINT_TYPE;
  }
}

// The type is a small number, not a digit character. Type 4 accepts any count, even an empty set,
// because its limit comes from a separate cardinality value that ZQloadSETSData checks itself.
int struct_set_count_check(int type, int count) {
  switch (type) {
    case 1:
    case 3:
      return count >= 1 ? 0 : ZQERR_BAD_COLUMN_LENGTHS;
    case 2:
      return count >= 2 ? 0 : ZQERR_BAD_COLUMN_LENGTHS;
    case 4:
      return 0;
    default:
      return ZQERR_BAD_CONSTRAINT_TYPE;
  }
}

namespace {

constexpr int kBadIndicatorColumn = 2041;  // neither binary nor an integer in [0, 1]

// Kept apart from struct_free_cones, so releasing the cones alone leaves their names in place. A
// caller that replaces the cones has to call both.
void free_cone_names(ZQmodel *m) {
  std::free(m->conename_buf), std::free(m->conename_off), std::free(m->conename_ptr);
  m->conename_buf = nullptr, m->conename_off = nullptr, m->conename_ptr = nullptr;
  m->conename_size = 0;
  ZQfreeconeHashMemory(m);
}

}  // namespace

// Replaces all cones of the model. Cones that are already loaded are no obstacle, but nonzero nnlp
// counts are. The alpha array is optional unless a 'P' cone is present.
extern "C" ZQ_API int ZQloadConeData(ZQmodel *model, int nCone, const char *pszConeTypes,
                                     const double *padConeAlpha, const int *paiConebegcone,
                                     const int *paiConecols) {
  // A zero count returns before the model is looked at, so it succeeds even with a null model and
  // does not clear existing cones.
  if (nCone == 0) return 0;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0)
    return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (!pszConeTypes || !paiConebegcone || !paiConecols)
    return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (nCone < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  if (int rc = model_check_values(model, "cone parameters", nCone, padConeAlpha, false)) return rc;
  if (int rc = struct_check_begins(paiConebegcone, nCone)) return model_fail(model, rc);
  const int n = model->nvars;
  // The work vector signals lack of memory by throwing, whereas the struct_alloc results are
  // tested for null. The catch below turns the exception into the same error code and keeps it
  // from leaving a C interface.
  try {
    std::vector<char> member(static_cast<size_t>(n), 0);
    for (int k = 0; k < nCone; ++k) {
      const int cnt = paiConebegcone[k + 1] - paiConebegcone[k];
      if (int rc = struct_cone_count_check(pszConeTypes[k], cnt)) return model_fail(model, rc);
      if (pszConeTypes[k] == 'P' && !padConeAlpha)
        return model_fail(model, ZQERR_BAD_CONSTRAINT_TYPE);
      for (int p = paiConebegcone[k]; p < paiConebegcone[k + 1]; ++p) {
        const int j = paiConecols[p];
        // The flags are not reset between cones, so a column may belong to one cone at most. A
        // repeated column gives the same code as an index out of range.
        if (j < 0 || j >= n || member[static_cast<size_t>(j)])
          return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
        member[static_cast<size_t>(j)] = 1;
      }
    }
    // The begins may start above zero, and the stored copy is shifted to start at 0. With begins
    // 5, 8, 10, first is 5 and total is 5, so beg becomes 0, 3, 5, cnt becomes 3, 2, and the
    // columns are copied from position 5 on.
    const int first = paiConebegcone[0];
    const int total = paiConebegcone[nCone] - first;
    // The per-column flags are sized for the allocated column capacity, not just the current
    // columns, so they match the other per-column arrays when nvars_alloc is larger than nvars.
    const int nv_alloc = std::max(n, model->nvars_alloc);
    char *type = struct_alloc<char>(nCone);
    double *alpha = struct_alloc<double>(nCone, true);
    int *beg = struct_alloc<int>(static_cast<size_t>(nCone) + 1);
    int *cnt = struct_alloc<int>(nCone);
    int *col = struct_alloc<int>(total);
    char *of_col = struct_alloc<char>(nv_alloc, true);
    // One test covers all six buffers. Freeing a null pointer does nothing, so it does not matter
    // which of them failed, and the model has not been touched yet.
    if (!type || !alpha || !beg || !cnt || !col || !of_col) {
      std::free(type), std::free(alpha), std::free(beg), std::free(cnt), std::free(col);
      std::free(of_col);
      return model_fail(model, ZQERR_OUT_OF_MEMORY);
    }
    std::memcpy(type, pszConeTypes, nCone);
    if (padConeAlpha) std::memcpy(alpha, padConeAlpha, sizeof(double) * nCone);
    for (int k = 0; k < nCone; ++k) {
      beg[k] = paiConebegcone[k] - first;
      cnt[k] = paiConebegcone[k + 1] - paiConebegcone[k];
    }
    beg[nCone] = total;
    std::memcpy(col, paiConecols + first, sizeof(int) * total);
    for (int p = 0; p < total; ++p) of_col[col[p]] = 1;

    // Names of the old cones do not describe the new ones.
    free_cone_names(model);
    // The old arrays go only after the new ones are filled, so a failed allocation above still
    // leaves the old cones usable.
    struct_free_cones(model);
    model->cone_type = type;
    model->cone_alpha = alpha;
    model->cone_beg = beg;
    model->cone_cnt = cnt;
    model->cone_col = col;
    model->cone_of_col = of_col;
    model->ncones = nCone;
    model->ncone_nnz = model->ncone_nnz_alloc = total;
    ZQfreeconeHashMemory(model);
    if (int rc = struct_invalidate_results(model)) return model_fail(model, rc);
    return ZQI_LoadQCPStats(model);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

// Replaces all semidefinite blocks. Entries arrive as row, column and variable triples and are
// stored as one packed lower triangle per block.
extern "C" ZQ_API int ZQloadPOSDData(ZQmodel *model, int nPOSD, const int *paiPOSDdim,
                                     const int *paiPOSDbeg, const int *paiPOSDrowndx,
                                     const int *paiPOSDcolndx, const int *paiPOSDvarndx) {
  if (nPOSD == 0) return 0;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!paiPOSDdim || !paiPOSDbeg || !paiPOSDrowndx || !paiPOSDcolndx || !paiPOSDvarndx)
    return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (nPOSD < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  if (int rc = struct_check_begins(paiPOSDbeg, nPOSD)) return model_fail(model, rc);
  const int n = model->nvars;
  try {
    std::vector<char> used(static_cast<size_t>(n), 0);
    for (int b = 0; b < nPOSD; ++b) {
      const int d = paiPOSDdim[b];
      // The upper limit keeps d * (d + 1) within a 32-bit int: 46340 * 46341 is 2147441940, just
      // below 2147483647, while 46341 would overflow. The triangle size and the packed index below
      // both depend on it.
      if (d < 1 || d > 46340) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
      for (int k = paiPOSDbeg[b]; k < paiPOSDbeg[b + 1]; ++k) {
        const int i = paiPOSDrowndx[k], j = paiPOSDcolndx[k], v = paiPOSDvarndx[k];
        // Only the lower triangle is accepted, so the column may not exceed the row. The packed
        // index used later is valid only under this rule.
        if (i < 0 || i >= d || j < 0 || j > i || v < 0 || v >= n)
          return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
        // The flags span all blocks, so a variable can fill one position in the whole model, not
        // one per block.
        if (used[static_cast<size_t>(v)]) return model_fail(model, ZQERR_INDEX_DUPLICATE);
        used[static_cast<size_t>(v)] = 1;
      }
    }
    ZQposd_block *blocks = static_cast<ZQposd_block *>(std::calloc(nPOSD, sizeof(ZQposd_block)));
    if (!blocks) return model_fail(model, ZQERR_OUT_OF_MEMORY);
    for (int b = 0; b < nPOSD; ++b) {
      const int d = paiPOSDdim[b];
      blocks[b].dim = d;
      blocks[b].ntri = d * (d + 1) / 2;
      blocks[b].var = struct_alloc<int>(blocks[b].ntri);
      if (!blocks[b].var) {
        // Only blocks before b own an array here: the allocation for b has just failed and later
        // ones were not reached.
        for (int t = 0; t < b; ++t) std::free(blocks[t].var);
        std::free(blocks);
        return model_fail(model, ZQERR_OUT_OF_MEMORY);
      }
      // -1 marks a position with no variable. Zero would not do, since it is a valid column index.
      std::fill(blocks[b].var, blocks[b].var + blocks[b].ntri, -1);
      for (int k = paiPOSDbeg[b]; k < paiPOSDbeg[b + 1]; ++k) {
        const int i = paiPOSDrowndx[k], j = paiPOSDcolndx[k];
        // Rows 0 to i - 1 take i * (i + 1) / 2 places, and j counts on from there. For i = 3 and j
        // = 1 the index is 6 + 1 = 7. ZQI_writePOSDDataSrc reads with the same formula, so the two
        // must change together.
        blocks[b].var[i * (i + 1) / 2 + j] = paiPOSDvarndx[k];
      }
    }
    struct_free_posd(model);
    model->posd_blocks = blocks;
    model->nPOSD = nPOSD;
    if (int rc = struct_invalidate_results(model)) return model_fail(model, rc);
    return ZQI_LoadPOSDStats(model);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

// Writes the blocks as C array definitions that mirror the arguments of ZQloadPOSDData. A null
// path prints to stdout, and a null mode means "wt". A model without blocks is an error, not an
// empty listing.
int ZQI_writePOSDDataSrc(ZQmodel *model, const char *path, const char *mode) {
  if (!model || model->nPOSD <= 0 || !model->posd_blocks) return ZQERR_ILLEGAL_NULL_POINTER;
  FILE *f = stdout;
  if (path) {
    f = std::fopen(path, mode ? mode : "wt");
    if (!f) return model_fail(model, ZQERR_CANNOT_OPEN_FILE);
  }
  int written = 0;
  // Each value ends with a comma, so every array needs a closing element after it. The counter
  // breaks the line after each 20th value and is set back to 0 at the start of an array.
  auto value = [&](int v) {
    std::fprintf(f, " %d,", v);
    if (++written % 20 == 0) std::fputc('\n', f);
  };
  // Visits the given positions of every block in row-major triangle order.
  auto walk = [&](int what) {
    written = 0;
    for (int b = 0; b < model->nPOSD; ++b) {
      const ZQposd_block &blk = model->posd_blocks[b];
      for (int i = 0; i < blk.dim; ++i)
        for (int j = 0; j <= i; ++j) {
          const int v = blk.var[i * (i + 1) / 2 + j];
          // Empty positions are skipped the same way in all three passes, which keeps the row,
          // column and variable arrays aligned. A block of dimension 2 with var 4, -1, 7 gives
          // rows 0, 1, columns 0, 1 and variables 4, 7.
          if (v < 0) continue;
          value(what == 0 ? i : what == 1 ? j : v);
        }
    }
  };
  std::fprintf(f, "\n\n{ // begin POSD data\n");
  std::fprintf(f, "\nint nPOSD = %d;", model->nPOSD);
  std::fprintf(f, "\nint paiPOSDdim[] = {\n");
  written = 0;
  for (int b = 0; b < model->nPOSD; ++b) value(model->posd_blocks[b].dim);
  // The closing -1 is a filler that completes the list after the last comma; nPOSD gives the real
  // length.
  std::fprintf(f, "\n %d};", -1);
  std::fprintf(f, "\nint paiPOSDbeg[] = {\n");
  written = 0;
  int total = 0;
  for (int b = 0; b < model->nPOSD; ++b) {
    // The running total is written before the block's own entries are added, so it is the block's
    // start. Blocks with 2 and 3 filled positions give 0 and 2, and the final 5 printed after the
    // loop is a real end position, unlike the -1 that closes the other arrays.
    value(total);
    const ZQposd_block &blk = model->posd_blocks[b];
    for (int t = 0; t < blk.ntri; ++t) total += blk.var[t] >= 0;
  }
  std::fprintf(f, "\n %d };", total);
  // The order of the names must match the pass numbers walk understands: 0 for rows, 1 for
  // columns, anything else for variables.
  const char *names[3] = {"paiPOSDrowndx", "paiPOSDcolndx", "paiPOSDvarndx"};
  for (int w = 0; w < 3; ++w) {
    std::fprintf(f, "\nint %s[] = {\n", names[w]);
    walk(w);
    std::fprintf(f, "\n %d };", -1);
  }
  std::fprintf(f, "\n} // end POSD data\n\n\n");
  // stdout belongs to the process and stays open; only a file opened here is closed.
  if (f != stdout) std::fclose(f);
  return 0;
}

// Loads sets into a model that has none. Unlike the cone loader it refuses to replace existing
// sets, so they must be released first.
extern "C" ZQ_API int ZQloadSETSData(ZQmodel *model, int nSETS, const char *pszSETStype,
                                     const int *paiCARDnum, const int *paiSETSbegcol,
                                     const int *paiSETScols) {
  if (nSETS == 0) return 0;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nsets > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (!pszSETStype || !paiSETSbegcol || !paiSETScols)
    return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (nSETS < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  if (int rc = struct_check_begins(paiSETSbegcol, nSETS)) return model_fail(model, rc);
  const int n = model->nvars;
  try {
    // Marker: set index + 1 of the last set that listed the column.
    std::vector<int> mark(static_cast<size_t>(n), 0);
    bool any_card = false;
    for (int s = 0; s < nSETS; ++s) {
      const int type = pszSETStype[s];
      const int cnt = paiSETSbegcol[s + 1] - paiSETSbegcol[s];
      if (type < 1 || type > 4) return model_fail(model, ZQERR_BAD_CONSTRAINT_TYPE);
      // The cardinality array is required only once a type 4 set turns up, and the sign of its
      // entries is checked only for such sets.
      if (type == 4) {
        if (!paiCARDnum) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
        if (paiCARDnum[s] < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
        any_card = true;
      }
      if (int rc = struct_set_count_check(type, cnt)) return model_fail(model, rc);
      for (int p = paiSETSbegcol[s]; p < paiSETSbegcol[s + 1]; ++p) {
        const int j = paiSETScols[p];
        // Storing s + 1 makes clearing between sets unnecessary, and 0 means not yet seen. A
        // column in set 0 holds 1, so set 1, which compares with 2, accepts it; a second listing
        // within set 1 is refused. Columns may therefore be shared between sets but not repeated
        // inside one.
        if (j < 0 || j >= n || mark[static_cast<size_t>(j)] == s + 1)
          return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
        mark[static_cast<size_t>(j)] = s + 1;
      }
    }
    const int first = paiSETSbegcol[0];
    const int total = paiSETSbegcol[nSETS] - first;
    char *type = struct_alloc<char>(nSETS);
    int *cnt = struct_alloc<int>(nSETS);
    int *beg = struct_alloc<int>(static_cast<size_t>(nSETS) + 1);
    int *dropped = struct_alloc<int>(nSETS, true);
    int *col = struct_alloc<int>(total);
    // Without a type 4 set the model keeps a null set_card, so code that reads it must allow for
    // that. When it exists it has one entry per set, and sets of other types get the caller's
    // value unchanged.
    int *card = any_card ? struct_alloc<int>(nSETS, true) : nullptr;
    if (!type || !cnt || !beg || !dropped || !col || (any_card && !card)) {
      std::free(type), std::free(cnt), std::free(beg), std::free(dropped), std::free(col);
      std::free(card);
      return model_fail(model, ZQERR_OUT_OF_MEMORY);
    }
    std::memcpy(type, pszSETStype, nSETS);
    for (int s = 0; s < nSETS; ++s) {
      beg[s] = paiSETSbegcol[s] - first;
      cnt[s] = paiSETSbegcol[s + 1] - paiSETSbegcol[s];
      if (card && paiCARDnum) card[s] = paiCARDnum[s];
    }
    beg[nSETS] = total;
    std::memcpy(col, paiSETScols + first, sizeof(int) * total);
    // There are no sets at this point, but the call still releases any leftover arrays and resets
    // open_set.
    struct_free_sets(model);
    model->set_type = type;
    model->set_cnt = cnt;
    model->set_beg = beg;
    model->set_dropped = dropped;
    model->set_col = col;
    model->set_card = card;
    model->nsets = model->nsets_alloc = nSETS;
    model->nset_nnz = model->nset_nnz_alloc = total;
    if (int rc = struct_invalidate_results(model)) return model_fail(model, rc);
    return ZQI_LoadSETStats(model);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

// Replaces all all-different groups and also changes the model's columns. A zero count is not a
// shortcut here: it goes through the commit and leaves the model without groups, and the array
// pointers must still be non-null.
extern "C" ZQ_API int ZQloadALLDIFFData(ZQmodel *model, int nAlldiff, const int *panSize,
                                        const int *paiLower, const int *paiUpper, const int *paiBeg,
                                        const int *paiCols) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!panSize || !paiLower || !paiUpper || !paiBeg || !paiCols)
    return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (nAlldiff < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  const int n = model->nvars;
  for (int i = 0; i < nAlldiff; ++i) {
    if (panSize[i] < 0 || paiBeg[i] < 0) return model_fail(model, ZQERR_BAD_COLUMN_BEGINS);
    if (paiLower[i] > paiUpper[i]) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
    // Each group has its own start and size, so groups may lie in paiCols in any order, overlap or
    // leave gaps.
    for (int k = paiBeg[i]; k < paiBeg[i] + panSize[i]; ++k)
      if (paiCols[k] < 0 || paiCols[k] >= n) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  }
  // At least one element is requested because calloc may return null for a size of zero, which the
  // test below would take for lack of memory.
  ZQalldiff *groups =
      static_cast<ZQalldiff *>(std::calloc(nAlldiff ? nAlldiff : 1, sizeof(ZQalldiff)));
  // A model without column types needs them now, since members become integer. The buffer stays
  // local until the commit, so a later failure can free it without the model having seen it.
  char *types = model->vartype ? nullptr : struct_alloc<char>(std::max(n, model->nvars_alloc));
  if (!groups || (!model->vartype && !types)) {
    std::free(groups), std::free(types);
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  for (int i = 0; i < nAlldiff; ++i) {
    groups[i].size = panSize[i];
    groups[i].lower = paiLower[i];
    groups[i].upper = paiUpper[i];
    groups[i].cols = struct_alloc<int>(panSize[i]);
    if (!groups[i].cols) {
      for (int t = 0; t < i; ++t) std::free(groups[t].cols);
      std::free(groups), std::free(types);
      return model_fail(model, ZQERR_OUT_OF_MEMORY);
    }
    std::memcpy(groups[i].cols, paiCols + paiBeg[i], sizeof(int) * panSize[i]);
  }
  // Commit: members become integers with bounds tightened to the value range.
  struct_free_alldiff(model);
  if (types) {
    // The whole capacity is filled, not only the current columns, so no entry of the new array is
    // left undefined.
    std::memset(types, 'C', std::max(n, model->nvars_alloc));
    model->vartype = types;
  }
  for (int i = 0; i < nAlldiff; ++i)
    for (int k = 0; k < groups[i].size; ++k) {
      const int j = groups[i].cols[k];
      // Only 'C' changes; a column that is already 'B' or has another type keeps it.
      if (model->vartype[j] == 'C') model->vartype[j] = 'I';
      // The column range is intersected with the group range, so bounds only get tighter. A column
      // in [0, 10] in a group from 3 to 20 ends up in [3, 10]. A column in several groups gets the
      // intersection of all their ranges.
      model->lb[j] = std::max(model->lb[j], static_cast<double>(groups[i].lower));
      model->ub[j] = std::min(model->ub[j], static_cast<double>(groups[i].upper));
    }
  model->alldiff_data = groups;
  model->nalldiff = nAlldiff;
  if (int rc = struct_invalidate_results(model)) return model_fail(model, rc);
  return ZQI_LoadALLDIFFStats(model);
}

// Also used by ZQloadIndData before it stores new arrays and by ZQdeleteIndConstraints when
// nothing is left. A repeated call finds null pointers and changes nothing.
extern "C" ZQ_API int ZQfreeIndData(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  std::free(model->ind_row), std::free(model->ind_col), std::free(model->ind_val);
  std::free(model->ind_rhs), std::free(model->ind_type), std::free(model->ind_coef);
  model->ind_coef = nullptr;
  model->ind_row = model->ind_col = model->ind_val = nullptr;
  model->ind_rhs = nullptr;
  model->ind_type = nullptr;
  model->nind = 0;
  return 0;
}

// Attaches indicators to existing rows; existing indicators must be released first. Column types
// must be present, because the test for a binary column reads them.
extern "C" ZQ_API int ZQloadIndData(ZQmodel *model, int nInd, const int *paiRows,
                                    const int *paiCols, const int *paiVals) {
  if (nInd == 0) return 0;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nind > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (!model->vartype) return model_fail(model, ZQERR_NOT_SUPPORTED);
  if (!paiRows || !paiCols || !paiVals) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (nInd < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  const int m = model->ncons, n = model->nvars;
  try {
    std::vector<char> used(static_cast<size_t>(m), 0);
    for (int k = 0; k < nInd; ++k) {
      const int i = paiRows[k], j = paiCols[k];
      if (i < 0 || i >= m) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
      // A row can carry one indicator only, while the same column may control several rows.
      if (used[static_cast<size_t>(i)]) return model_fail(model, ZQERR_INDEX_DUPLICATE);
      used[static_cast<size_t>(i)] = 1;
      if (j < 0 || j >= n) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
      const char t = model->vartype[j];
      // An integer column counts as binary only if its bounds are exactly 0 and 1 at this moment.
      // An 'I' column with bounds [0, 2] is refused, and so is a 'C' column with bounds [0, 1].
      const bool binary = t == 'B' || (t == 'I' && model->lb[j] == 0.0 && model->ub[j] == 1.0);
      if (!binary) return model_fail(model, kBadIndicatorColumn);
    }
    int *row = struct_alloc<int>(nInd), *col = struct_alloc<int>(nInd);
    int *val = struct_alloc<int>(nInd);
    double *rhs = struct_alloc<double>(nInd);
    char *type = struct_alloc<char>(nInd);
    if (!row || !col || !val || !rhs || !type) {
      std::free(row), std::free(col), std::free(val), std::free(rhs), std::free(type);
      return model_fail(model, ZQERR_OUT_OF_MEMORY);
    }
    std::memcpy(row, paiRows, sizeof(int) * nInd);
    std::memcpy(col, paiCols, sizeof(int) * nInd);
    std::memcpy(val, paiVals, sizeof(int) * nInd);
    for (int k = 0; k < nInd; ++k) {
      // The right-hand side and row type are copies taken at load time, so a later change to the
      // row does not reach them by itself.
      rhs[k] = model->rhs[row[k]];
      type[k] = model->contype[row[k]];
    }
    ZQfreeIndData(model);
    model->ind_row = row, model->ind_col = col, model->ind_val = val;
    model->ind_rhs = rhs, model->ind_type = type;
    model->nind = nInd;
    if (int rc = struct_invalidate_results(model)) return model_fail(model, rc);
    return 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

// Removes indicators by row number, not by their position in the indicator arrays. The rows
// themselves stay in the model, and listed rows without an indicator are ignored.
extern "C" ZQ_API int ZQdeleteIndConstraints(ZQmodel *model, int nRows, const int *paiRows) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (int rc = model_check_count(model, "indicator deletion", nRows)) return rc;
  if (nRows == 0 || model->nind <= 0) return 0;
  if (!paiRows) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  try {
    // Sorting a copy leaves the caller's array untouched and provides the order binary_search
    // needs. Repeated rows in the list do no harm. Memory is requested only here, before the first
    // entry moves.
    std::vector<int> listed(paiRows, paiRows + nRows);
    std::sort(listed.begin(), listed.end());
    int kept = 0;
    for (int k = 0; k < model->nind; ++k) {
      if (std::binary_search(listed.begin(), listed.end(), model->ind_row[k])) continue;
      // Survivors slide down in place and keep their order. kept never exceeds k, so no unread
      // entry is overwritten. With indicators on rows 2, 5, 7 and row 5 listed, row 7 moves from
      // slot 2 to slot 1 and kept ends at 2.
      model->ind_row[kept] = model->ind_row[k];
      model->ind_col[kept] = model->ind_col[k];
      model->ind_val[kept] = model->ind_val[k];
      model->ind_rhs[kept] = model->ind_rhs[k];
      model->ind_type[kept] = model->ind_type[k];
      ++kept;
    }
    // With nothing left the arrays are released too, which brings nind to 0 and lets ZQloadIndData
    // accept new indicators.
    if (kept == 0) return ZQfreeIndData(model);
    model->nind = kept;
    return 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
