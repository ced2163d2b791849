// Coefficient-reduction cuts of one shifted row.
#include "mip/cuts/cut_gomory.h"

void zqcred(const bnbdata *, int, double *, const double *, const double *, const double *,
            double, double, double, int, const double *, double *, double *crhs, int *,
            int *cut_sense, const cutgenar *) {
  *cut_sense = 0;
  *crhs = 0;
}
