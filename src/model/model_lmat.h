// Sparse matrices read from a loaded model: by columns, by rows, and by rows
// for the nonlinear occurrences only. Each returns a new lmat owned by the
// caller, or null for an unloaded model, a model without the needed
// dimension, or when memory runs out.
#pragma once

struct lmat;
struct ZQmodel;

lmat *lmat_get_acol_model(ZQmodel *model, int extra_vecs, int extra_nnz, int nlp_as_one, int drop,
                          int *ndropped, double tol);
lmat *lmat_get_arow_model(ZQmodel *model, int extra_vecs, int extra_nnz, int with_values, int drop,
                          double tol);
lmat *lmat_get_arow_model_nlp(ZQmodel *model, int with_values);
