// Loading a basis given by the host, and writing and reading basis files.
// Format 1 (raw statuses) is written and read here; formats 2 to 4 come from
// the file layer.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/input_files.h"
#include "io/basis_files.h"
#include "model/external_solver.h"
#include "model/structured_data.h"
#include "simplex/glp.h"

namespace {

// Rows a basis covers: the cuts count too while a MIP solve runs.
int basis_rows(const ZQmodel *m) { return model_in_mip(m) ? model_solution_rows(m) : m->ncons; }

// Checks the statuses against the bounds: 0; 2042 (a status the bounds do
// not allow); 2043 or 2045 (a code that is no column or row status).
int check_basis(const ZQmodel *m, const int *cbas, const int *rbas, int nrows) {
  // Each status reads only the bound it needs.
  const double *const lb = m->lb, *const ub = m->ub;
  for (int j = 0, n = m->nvars; j < n; ++j) {
    const int s = cbas[j];
    if (s >= 0 || s == ZQ_BASTYPE_SBAS) continue;
    if (s == ZQ_BASTYPE_ATLO) {
      if (!(lb[j] > -ZQ_INFINITY)) return ZQERR_BAD_VARIABLE_BASIS_STATUS;
    } else if (s == ZQ_BASTYPE_ATUP) {
      if (!(ub[j] < ZQ_INFINITY)) return ZQERR_BAD_VARIABLE_BASIS_STATUS;
    } else if (s == ZQ_BASTYPE_FNUL) {
      if (lb[j] > -ZQ_INFINITY || ub[j] < ZQ_INFINITY) return ZQERR_BAD_VARIABLE_BASIS_STATUS;
    } else {
      return ZQERR_BAD_COLUMN_BASIS_STATUS;
    }
  }
  for (int i = 0; i < nrows; ++i) {
    const int s = rbas[i];
    if (s == ZQ_BASTYPE_ATUP || s < ZQ_BASTYPE_SBAS) return ZQERR_BAD_ROW_BASIS_STATUS;
  }
  return 0;
}

// Basic entries (status 0 or more) among n statuses.
int count_basic(const int *st, int n) {
  int k = 0;
  for (int i = 0; i < n; ++i) k += st[i] >= 0;
  return k;
}

// In a tree search the resident work record takes a node's basis in place
// (no rebuild, no rescaling); the other solver memory goes as it would.
bool keep_record_with_basis(ZQmodel *m, const int *cbas, const int *rbas, int nrows) {
  if (!model_in_mip(m) || m->ext_model || m->mosek_task || m->prep_model || m->prep_stack)
    return false;
  if (spx_record_load_basis(m->glp_, cbas, rbas, nrows, m->nvars) != 0) return false;
  ZQfreeRowMemory(m);
  ZQfreeNLPSolverMemory(m);
  ZQfreePresolvMemory(m);
  return true;
}

}  // namespace

extern "C" ZQ_API int ZQloadBasis(ZQmodel *model, const int *cbas, const int *rbas) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if ((!cbas && model->nvars > 0) || (!rbas && model->ncons > 0)) {
    // Withdraw the basis.
    if (ZQsol *s = model->sol) {
      ZQfreeSolverMemory(model);
      s->basic_status = ZQ_STATUS_UNLOADED;
      if (s->primal_status == ZQ_STATUS_BASIC_OPTIMAL) {
        s->primal_status = ZQ_STATUS_OPTIMAL;
        s->model_status = ZQ_STATUS_OPTIMAL;
      }
    }
    return 0;
  }
  const int nrows = basis_rows(model);
  // The statuses are checked before anything changes, so a refused basis
  // leaves the old one in place.
  if (int rc = check_basis(model, cbas, rbas, nrows)) return model_fail(model, rc);
  model_presolve_drop(model);
  if (!model->sol)
    if (int rc = ZQallocateSolution(model)) return model_fail(model, rc);
  ZQsol *s = model->sol;
  if ((model->nvars > 0 && !s->cbas) || (nrows > 0 && !s->rbas) || s->ncols_alloc < model->nvars ||
      s->nrows_alloc < nrows)
    if (int rc = ZQreallocateSolution(model)) return model_fail(model, rc);
  if (model->nvars > 0) std::memcpy(s->cbas, cbas, sizeof(int) * static_cast<size_t>(model->nvars));
  if (nrows > 0) std::memcpy(s->rbas, rbas, sizeof(int) * static_cast<size_t>(nrows));
  s->basic_status = ZQ_STATUS_LOADED;
  // A resident simplex work record is rebuilt from the new basis at the next
  // solve, except in a tree search, where it takes the basis in place.
  if (model->glp_ && !keep_record_with_basis(model, s->cbas, s->rbas, nrows))
    ZQfreeSolverMemory(model);
  if (model->ext_model) {
    ZQxsolver *xs = model_xsolver(model);
    if (xs && xs->load_basis) {
      const int saved = model->ncons;
      model->ncons = nrows;
      const int rc = xs->load_basis(model, model->ext_model, s->cbas, s->rbas);
      model->ncons = saved;
      if (rc) return model_fail(model, rc);
    }
  }
  return 0;
}

extern "C" ZQ_API int ZQwriteBasis(ZQmodel *model, const char *path, int format) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!path) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  // Range first: negating INT_MIN would overflow.
  if (format < -4 || format > 4) return model_fail(model, ZQERR_PARAMETER_OUT_OF_RANGE);
  const int kind = format < 0 ? -format : format;
  if (kind < 1) return model_fail(model, ZQERR_PARAMETER_OUT_OF_RANGE);
  try {
    std::vector<int> cbas(static_cast<size_t>(model->nvars) + 1),
        rbas(static_cast<size_t>(model->ncons) + 1);
    if (int rc = ZQgetBasis(model, cbas.data(), rbas.data())) return rc;
    switch (kind) {
      case 1: {
        FILE *f = std::fopen(path, "wb");
        if (!f) return model_fail(model, ZQERR_CANNOT_OPEN_FILE);
        size_t w = std::fwrite(cbas.data(), sizeof(int), static_cast<size_t>(model->nvars), f);
        w += std::fwrite(rbas.data(), sizeof(int), static_cast<size_t>(model->ncons), f);
        const bool closed = std::fclose(f) == 0;
        if (!closed || w != static_cast<size_t>(model->nvars) + static_cast<size_t>(model->ncons))
          return model_fail(model, ZQERR_INTERNAL_ERROR);
        return 0;
      }
      case 2:
        return ZQIwriteBasMPSFile(model, path);
      case 3:
        return ZQIwriteBasTxtFile(model, path);
      default:
        return ZQIwriteBasMtxFile(model, path);
    }
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

extern "C" ZQ_API int ZQreadBasis(ZQmodel *model, const char *path, int format) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (format != 1 && format != -1) return model_fail(model, ZQERR_PARAMETER_OUT_OF_RANGE);
  if (!path) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  FILE *f = input_path_is_directory(path) ? nullptr : std::fopen(path, "rb");
  if (!f) return model_fail(model, ZQERR_CANNOT_OPEN_FILE);
  try {
    std::vector<int> cbas(static_cast<size_t>(model->nvars) + 1),
        rbas(static_cast<size_t>(model->ncons) + 1);
    size_t r = std::fread(cbas.data(), sizeof(int), static_cast<size_t>(model->nvars), f);
    r += std::fread(rbas.data(), sizeof(int), static_cast<size_t>(model->ncons), f);
    // A file of another size belongs to another model: nothing is loaded.
    const bool extra = std::fgetc(f) != EOF;
    std::fclose(f);
    const size_t want = static_cast<size_t>(model->nvars) + static_cast<size_t>(model->ncons);
    if (r != want || extra) {
      ZQlogmod(model, 1, "\nBasis file %s does not hold exactly %zu statuses (%zu%s)", path, want,
               r, extra ? " and more" : "");
      return model_fail(model, ZQERR_BAD_MPS_FILE);
    }
    // A file is a saved basis: more basic entries than rows is no basis.
    const int basics =
        count_basic(cbas.data(), model->nvars) + count_basic(rbas.data(), model->ncons);
    if (basics > model->ncons) {
      ZQlogmod(model, 1, "\nBasis file %s has %d basic entries for %d rows", path, basics,
               model->ncons);
      return model_fail(model, ZQERR_INVALID_BASIS);
    }
    return ZQloadBasis(model, cbas.data(), rbas.data());
  } catch (const std::bad_alloc &) {
    std::fclose(f);
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
