// Multiple minimum degree ordering, elimination tree and supernodal symbolic
// factorisation, and the supernodal block Cholesky factorisation with its
// solves, in the Ng-Peyton scheme. All arrays are 1-based (index 1 is the
// first element) and every scalar is passed by address.
#pragma once

// Asked between the steps of the ordering and of the numeric factorisation
// (each elimination round, each supernode): a true answer from expired stops
// the routine with iflag kXsfStopped, its outputs unusable. The caller's
// time limit reaches the long phases this way.
struct xsf_poll {
  bool (*expired)(void *data) = nullptr;
  void *data = nullptr;
  bool stop() const { return expired && expired(data); }
};
constexpr int kXsfStopped = -5;

// With poll non-null, iflag is kXsfStopped when the poll stopped the ordering.
void ordmmd_(const int *neqns, int *adj_start, int *adj_list, int *inv_perm, int *perm,
             const int *iwsiz, int *iwork, int *nofsub, int *iflag,
             const xsf_poll *poll = nullptr);
// Returns false when the poll stopped it (perm and invp are then unusable).
bool genmmd_(const int *neqns, int *xadj, int *adjncy, int *invp, int *perm, const int *delta,
             int *dhead, int *qsize, int *llist, int *marker, const int *maxint, int *nofsub,
             const xsf_poll *poll = nullptr);

// Postorder, column counts and supernodes. With *relax nonzero (relax may be
// null) the fundamental supernodes are amalgamated: a supernode is merged into
// its parent when the two are adjacent in the order and the merged block
// keeps its share of explicit zeros within a bound that tightens with its
// width. The counts then include those zeros, so symfct_, bfinit_, blkfct_
// and the solves work on the relaxed structure unchanged.
void sfinit_(const int *neqns, const int *nnza, const int *adj_start, const int *adj_list,
             int *perm, int *inv_perm, int *col_count, int *nnzl, int *nsub, int *nsuper,
             int *col_super, int *super_start, const int *iwsiz, int *iwork, int *iflag,
             const int *relax = nullptr);
void symfct_(const int *neqns, const int *adjlen, const int *adj_start, const int *adj_list,
             const int *perm, const int *inv_perm, const int *col_count, const int *nsuper,
             const int *super_start, const int *col_super, const int *nofsub, int *sub_start,
             int *sub_index, int *value_start, const int *iwsiz, int *iwork, int *flag);
void bfinit_(const int *neqns, const int *nsuper, const int *super_start, const int *col_super,
             const int *sub_start, const int *sub_index, const int *cache_kb, int *temp_size,
             int *block_split);
void inpnv_(const int *neqns, const int *a_col_beg1, const int *a_row_ind1, const double *a_values,
            const int *perm, const int *inv_perm, const int *nsuper, const int *super_start,
            const int *sub_start, const int *sub_index, const int *value_start,
            double *factor_values, int *offset);

// Update kernel: Y -= S S' over the lower trapezoid of an M x Q target block.
typedef void (*xsf_mmpy_fn)(const int *m, const int *n, const int *q, const int *xpnt,
                            const double *x, double *y, const int *ldy);
// Column kernel: y(1..M) -= S(1..M,:) S(1,:)'.
typedef void (*xsf_smxpy_fn)(const int *m, const int *n, double *y, const int *apnt,
                             const double *a);

void mmpy1_(const int *, const int *, const int *, const int *, const double *, double *,
            const int *);
void mmpy2_(const int *, const int *, const int *, const int *, const double *, double *,
            const int *);
void mmpy4_(const int *, const int *, const int *, const int *, const double *, double *,
            const int *);
void mmpy8_(const int *, const int *, const int *, const int *, const double *, double *,
            const int *);
// The same update on source columns packed into panels, with an FMA tile
// kernel where the processor has one (the order of the terms differs from
// mmpy4_'s, so the results may differ in the last bits).
void mmpyp_(const int *, const int *, const int *, const int *, const double *, double *,
            const int *);
// With true, mmpyp_ and the factorisation's packed updates use the portable
// tile even where the processor has FMA (so tests reach both forms).
void xsf_packed_kernel_portable(bool on);
void smxpy1_(const int *, const int *, double *, const int *, const double *);
void smxpy2_(const int *, const int *, double *, const int *, const double *);
void smxpy4_(const int *, const int *, double *, const int *, const double *);
void smxpy8_(const int *, const int *, double *, const int *, const double *);

// Rule for tiny pivots of the numeric factorisation. A tiny pivot is replaced
// by kXsfHugePivot, which drops its component from the solves (its column of
// L becomes negligible and its entry of the solution about zero).
//   relative == 0: a pivot at most min(1e-15 * the largest pivot so far in
//     its column block (at least 1), 1e-10) is tiny: an absolute test, for
//     matrices of moderate scale.
//   relative != 0: a pivot at most tol times the diagonal entry of its column
//     in the original matrix is tiny (as are non-finite pivots): the test for
//     normal equations A D A', whose rows may be dependent and whose scale
//     varies over many orders of magnitude. The pivot of a dependent row is
//     rounding error, a few units of 1e-16 of its diagonal when the other
//     rows are well conditioned; late in an interior-point run true pivots
//     can fall below 1e-12 of theirs and must stay, hence the default.
// replaced receives the number of pivots replaced.
constexpr double kXsfHugePivot = 1e128;
struct xsf_pivot_rule {
  int relative = 0;
  double tol = 1e-14;
  int replaced = 0;
};

// With rule null the absolute test applies and nothing is counted. iflag -4:
// out of memory (the relative test keeps a copy of the diagonal);
// kXsfStopped: the poll stopped it before a supernode.
void blkfct_(const int *neqns, const int *nsuper, const int *super_start, const int *col_super,
             const int *block_split, const int *sub_start, const int *sub_index,
             const int *value_start, double *factor_values, const int *iwsiz, int *iwork,
             const int *temp_size, double *temp_values, int *iflag, xsf_mmpy_fn update_kernel,
             xsf_smxpy_fn column_kernel, xsf_pivot_rule *rule = nullptr,
             const xsf_poll *poll = nullptr);
// Solves with the factor, supernode by supernode: the triangle of a
// supernode in place, its rows below in blocks of four columns (forward: one
// scatter per block, backward: one gather per block).
void blkslv_(const int *nsuper, const int *super_start, const int *sub_start, const int *sub_index,
             const int *value_start, const double *factor_values, double *rhs);
void blkslf_(const int *nsuper, const int *super_start, const int *sub_start, const int *sub_index,
             const int *value_start, const double *factor_values, double *rhs);
void blkslb_(const int *nsuper, const int *super_start, const int *sub_start, const int *sub_index,
             const int *value_start, const double *factor_values, double *rhs);

// The backward sweep's rows below a supernode of width w, four columns at a
// time: xs[c] -= the dot product of column c's part below the triangle
// (lnz + xl[c] + (w - c), nb entries) with the solution values xk(0..nb-1).
// Returns the first column left to the caller's own remainder loop.
template <class Values>
inline int xsf_backward_below_by_four(int w, int nb, const int *xl, const double *lnz,
                                      Values xk, double *xs) {
  int c = 0;
  for (; c + 4 <= w; c += 4) {
    const double *b0 = lnz + xl[c] + (w - c), *b1 = lnz + xl[c + 1] + (w - c - 1),
                 *b2 = lnz + xl[c + 2] + (w - c - 2), *b3 = lnz + xl[c + 3] + (w - c - 3);
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int k = 0; k < nb; ++k) {
      const double v = xk(k);
      s0 += b0[k] * v;
      s1 += b1[k] * v;
      s2 += b2[k] * v;
      s3 += b3[k] * v;
    }
    xs[c] -= s0;
    xs[c + 1] -= s1;
    xs[c + 2] -= s2;
    xs[c + 3] -= s3;
  }
  return c;
}
