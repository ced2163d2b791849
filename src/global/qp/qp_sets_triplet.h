// The combinatorial parts of a model (semicontinuous columns, SOS1/2/3 and
// cardinality sets, all-different groups) written as mixed-integer linear
// rows in triplet form, so a conic or convex sub-model carries only linear,
// quadratic and conic data plus binary and integer columns.
#pragma once

struct ZQmodel;

// How much reformulate_sets_triplet adds at most (exactly, but for the
// assignment form of all-different groups, which can need less).
struct sets_triplet_size {
  int rows;   // rows added
  int cols;   // new columns added
  int nnz;    // linear triplets added
};

void estimate_addsets_triplet(const ZQmodel *model, int *rows, int *cols, int *nnz);

// Writes the rows from first_row on and the new columns from first_col on;
// arow/acol/aval point at the first free triplet, rhs/rtype at row first_row,
// vtype is the type array of all columns (new and existing: SOS3 members
// become binaries). The caller has grown its buffers by the estimate; the
// amounts written come back in *written. All-different groups in the
// assignment form tighten their members' bounds in the given model.
// Returns 0 or 2001.
int reformulate_sets_triplet(ZQmodel *model, int first_row, int first_col, int *arow, int *acol,
                             double *aval, double *rhs, char *rtype, char *vtype,
                             sets_triplet_size *written);
