// ZQfindBlockStructure: finds a block structure of a loaded model's matrix
// and stores it in the model's BlockInfo. Total decomposition takes the
// connected components; the block- and dual-angular forms partition one side
// of the matrix (columns, respectively rows) with the k-way hypergraph
// partitioner and put the elements of the other side that touch several
// parts into the linking block 0. The generator is seeded with a fixed
// value, so equal models give equal structures.
#include <cmath>
#include <new>
#include <vector>

#include "decomp/block_gp.h"
#include "model/model_access.h"
#include "foundation/random_generators.h"
#include "optimize/decomposition.h"

namespace {

constexpr int kFinderSeed = 10001;
constexpr int kMersenneTwister = 6;

// Column-wise matrix of the model and its row-wise copy.
struct blk_matrix {
  int m = 0, n = 0, nnz = 0;  // rows, columns, nonzeros
  std::vector<int> colstart;  // [n + 1]
  std::vector<int> rowidx;    // [nnz]
  std::vector<int> rowstart;  // [m + 1]
  std::vector<int> colidx;    // [nnz]
};

int print_level(ZQmodel *model) {
  int p = 0;
  model_get_int_param(model, ZQ_IPARAM_LP_PRINTLEVEL, &p);
  return p;
}

int read_matrix(ZQmodel *model, blk_matrix *a) {
  a->m = model->ncons;
  a->n = model->nvars;
  long long nnz = 0;
  for (int j = 0; j < a->n; ++j)
    nnz += model->acol_len ? model->acol_len[j] : model->acol_beg[j + 1] - model->acol_beg[j];
  a->nnz = static_cast<int>(nnz);
  a->colstart.resize(static_cast<size_t>(a->n) + 1);
  a->rowidx.resize(static_cast<size_t>(a->nnz) + 1);
  a->rowstart.resize(static_cast<size_t>(a->m) + 1);
  a->colidx.resize(static_cast<size_t>(a->nnz) + 1);
  if (int rc = ZQgetLPData(model, nullptr, nullptr, nullptr, nullptr, nullptr, a->colstart.data(),
                           nullptr, nullptr, a->rowidx.data(), nullptr, nullptr))
    return rc;
  if (!makeAt(a->m, a->n, a->nnz, a->colstart.data(), nullptr, a->rowidx.data(), nullptr,
              a->rowstart.data(), a->colidx.data(), nullptr))
    return ZQERR_OUT_OF_MEMORY;
  return 0;
}

// Number of parts of the free form when the matrix does not fall apart.
int free_form_parts(int m, int n) {
  const double l = std::log(static_cast<double>(std::min(m, n) > 0 ? std::min(m, n) : 1));
  const int t = static_cast<int>(l);
  return t > 5 ? t - 3 : 2;
}

// Partition of one side (rows when dual angular) and the block of every
// row and column derived from it.
int partition_blocks(ZQmodel *model, RG *rg, const blk_matrix &a, bool dual_angular, int k,
                     std::vector<int> &rowblk, std::vector<int> &colblk) {
  const int p = print_level(model);
  if (p > 0) {
    blk_log(model, dual_angular ? "\nDecomposition is dual angular type ..."
                                : "\nDecomposition is block angular type ...");
    blk_log(model, "\nDecomposing model into %d blocks ...", k);
  }
  // Dual angular: cells are rows, edges columns; block angular the reverse.
  blk_hypergraph hg{};
  hg.ncells = dual_angular ? a.m : a.n;
  hg.nedges = dual_angular ? a.n : a.m;
  hg.npins = a.nnz;
  hg.edge_start = dual_angular ? a.colstart.data() : a.rowstart.data();
  hg.edge_pin = dual_angular ? a.rowidx.data() : a.colidx.data();
  hg.cell_start = dual_angular ? a.rowstart.data() : a.colstart.data();
  hg.cell_edge = dual_angular ? a.colidx.data() : a.rowidx.data();
  int maxdeg = 0, maxsize = 0;
  for (int c = 0; c < hg.ncells; ++c)
    maxdeg = std::max(maxdeg, hg.cell_start[c + 1] - hg.cell_start[c]);
  for (int e = 0; e < hg.nedges; ++e)
    maxsize = std::max(maxsize, hg.edge_start[e + 1] - hg.edge_start[e]);
  hg.max_cell_degree = maxdeg;
  if (p > 2) {
    blk_log(model, "\nHypergraph max. cell density is %d ...", maxdeg);
    blk_log(model, "\nHypergraph max. edge density is %d ...", maxsize);
    blk_log(model, "\nConstructing the hypergraph ...");
  }
  std::vector<int> part(static_cast<size_t>(hg.ncells), 0);
  if (int rc = ZQIpartitaGraph(rg, hg, k, part.data())) return rc;
  std::vector<int> &cellblk = dual_angular ? rowblk : colblk;
  std::vector<int> &edgeblk = dual_angular ? colblk : rowblk;
  for (int c = 0; c < hg.ncells; ++c)
    cellblk[static_cast<size_t>(c)] = part[static_cast<size_t>(c)] + 1;
  std::vector<int> cnt(static_cast<size_t>(k));
  for (int e = 0; e < hg.nedges; ++e) {
    std::fill(cnt.begin(), cnt.end(), 0);
    const int s = hg.edge_start[e + 1] - hg.edge_start[e];
    for (int q = hg.edge_start[e]; q < hg.edge_start[e + 1]; ++q)
      ++cnt[static_cast<size_t>(part[static_cast<size_t>(hg.edge_pin[q])])];
    int blk = 0;
    for (int pp = 0; pp < k; ++pp)
      if (cnt[static_cast<size_t>(pp)] == s) {
        blk = pp + 1;
        break;
      }
    edgeblk[static_cast<size_t>(e)] = blk;
  }
  return 0;
}

// Components of the matrix as blocks 1..c (empty rows and columns in 0);
// returns the block count the load takes (0 when there is no nonzero).
int component_blocks(ZQmodel *model, const blk_matrix &a, std::vector<int> &rowblk,
                     std::vector<int> &colblk, int *ncomp) {
  if (int rc = ZQIspanForest(a.m, a.n, a.colstart.data(), a.rowidx.data(), a.rowstart.data(),
                             a.colidx.data(), rowblk.data(), colblk.data(), ncomp))
    return rc;
  if (print_level(model) > 0)
    blk_log(model, "\nModel is decomposable into %d independent subproblems", *ncomp);
  return 0;
}

void raise_labels(std::vector<int> &v, int c) {
  for (int &x : v) x = c >= 2 ? x + 1 : (c == 1 ? 0 : x);
}

int load_blocks(ZQmodel *model, int nblocks, std::vector<int> &rowblk, std::vector<int> &colblk,
                int type) {
  if (int rc = ZQloadBlockStructure(model, nblocks, rowblk.data(), colblk.data(), type)) return rc;
  if (print_level(model) > 0) {
    const ZQblockinfo *b = model->blockinfo;
    int tr = 0, tc = 0;
    for (int k = 0; k < b->nblocks; ++k) {
      blk_log(model, "\nBlock %d has %d rows, %d columns", k, b->blk_nrows[k], b->blk_ncols[k]);
      tr += b->blk_nrows[k];
      tc += b->blk_ncols[k];
    }
    blk_log(model, "\nDecomposed model has %d rows, %d columns in total", tr, tc);
  }
  return 0;
}

// Steps after the checks: fresh record, matrix, by-type work and the load.
int find_after_checks(ZQmodel *model, RG *rg, int nblock, int type) {
  const int m = model->ncons, n = model->nvars;
  if (int rc = ZQallocateBlockInfo(&model->blockinfo, m, n)) return rc;
  if (type == 5) return ZQERR_INFO_NOT_AVAILABLE;
  if (type == 1) return 0;
  blk_matrix a;
  if (int rc = read_matrix(model, &a)) return rc;
  std::vector<int> rowblk(static_cast<size_t>(m), -1), colblk(static_cast<size_t>(n), -1);
  const int p = print_level(model);
  int nblocks = 0;
  bool dual_angular = type == 3 || type == 6;
  int k = nblock;
  if (type == 2 || type == 0) {
    if (p > 0)
      blk_log(model, type == 2 ? "\nTrying total decomposition..."
                               : "\nChoosing the best form of decomposition...");
    int c = 0;
    if (int rc = component_blocks(model, a, rowblk, colblk, &c)) return rc;
    if (type == 2 || c >= 2) {
      raise_labels(rowblk, c);
      raise_labels(colblk, c);
      nblocks = c >= 2 ? c + 1 : c;
      return load_blocks(model, nblocks, rowblk, colblk, type);
    }
    k = free_form_parts(m, n);
    dual_angular = m <= n;
  }
  if (int rc = partition_blocks(model, rg, a, dual_angular, k, rowblk, colblk)) return rc;
  if (type == 6) {
    for (int &x : rowblk) x = x > 0 ? x - 1 : x;
    for (int &x : colblk) x = x > 0 ? x - 1 : x;
    nblocks = k;
  } else {
    nblocks = k + 1;
  }
  return load_blocks(model, nblocks, rowblk, colblk, type);
}

}  // namespace

int ZQI_findBlockStructureOld(ZQmodel *model, int nblock, int type) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const int p = print_level(model);
  auto failed = [&](int rc) {
    if (p > 0) blk_log(model, "\nDecomposition failed. Error code: %d\n", rc);
    return rc;
  };
  if (model->status == ZQ_STATUS_UNLOADED) return failed(ZQERR_MODEL_NOT_LOADED);
  RG *rg = ZQcreateRG(model->env, kMersenneTwister);
  if (!rg) return failed(ZQERR_OUT_OF_MEMORY);
  zqi_set_rg_seed(rg, kFinderSeed);
  int rc = 0;
  if (type < 0 || type > 6)
    rc = ZQERR_BAD_DECOMPOSITION_TYPE;
  else if (nblock < 2 && type != 2)
    rc = ZQERR_ERROR_IN_INPUT;
  else if (model->parent_block > 0)
    rc = ZQERR_ALREADY_A_BLOCK;
  if (!rc) {
    try {
      rc = find_after_checks(model, rg, nblock, type);
    } catch (const std::bad_alloc &) {
      rc = ZQERR_OUT_OF_MEMORY;
    }
  }
  ZQdisposeRG(&rg);
  if (rc) return failed(rc);
  if (p > 0) blk_log(model, "\nDecomposition completed...\n");
  return 0;
}

extern "C" ZQ_API int ZQfindBlockStructure(ZQmodel *model, int nblock, int type) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int method = 0;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_FIND_BLOCK, &method)) return rc;
  if (method == 0) return ZQI_findBlockStructureOld(model, nblock, type);
  // The graph partitioner works on a copy of the count: the number of
  // blocks it found is not passed back.
  int wanted = nblock;
  return ZQI_findBlockGP(model, &wanted);
}
