// Basis services of a solved model for the library's own code (sensitivity
// ranges, extreme rays): dense solves with the final basis and the resident
// work record they run on.
#pragma once

struct ZQmodel;
struct glp;

// The model's resident work record; built and factorised from the basis of
// the LP solution block when there is none. Null with *error set (2044 no
// usable basis, 2019 the basis cannot be factorised, 2001).
glp *bs_resident_record(ZQmodel *model, int *error);
int ZQfactorBasis(ZQmodel *model);
// B y = rhs: rhs by row, result by basis position.
int ZQdoDenseFTRAN(ZQmodel *model, double *rhs, double *result);
// y^T B = rhs^T: rhs by basis position, result by row.
int ZQdoDenseBTRAN(ZQmodel *model, double *rhs, double *result);
// 1 when FTRAN and BTRAN can be done now.
int is_tran_ok(ZQmodel *model);
// While on, a basis loaded into the model's resident work record in place
// (ZQloadBasis during a tree search) keeps a copy of the factors made for
// it, and loading the same basis again takes them instead of factorising;
// off forgets the copy.
void model_keep_loaded_factors(ZQmodel *model, int on);

// Extreme rays for the library's own callers: the ray over the columns of a
// model given by its column arrays (column starts of n+1 entries), and the
// turn of every '>=' row into a '<=' row.
int ZQI_FindXray(ZQmodel *model, int n, int m, int sense, const int *colbeg, const int *rowidx,
                 const double *val, const char *rowtype, double *ray);
int ZQI_convert2LE(ZQmodel *model);
