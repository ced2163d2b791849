/* libtarvo64: symmetry detection - the column orbits and generators of the
   permutations that map a model onto itself. */
#ifndef TARVO_SYMMETRY_H
#define TARVO_SYMMETRY_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* Result of a symmetry search; opaque to the host. */
typedef struct ZQsymInfo ZQsymInfo;

/* Searches the model's symmetry with its own ZQ_IPARAM_FIND_SYMMETRY_LEVEL
   (-1 and 0: orbits of the refined colour partition only; 2: generators;
   4: stop at the first generator; 1, 3, 5: the same on a presolved copy) and
   ZQ_IPARAM_FIND_SYMMETRY_PRINT_LEVEL (bit 2 log, 4 times, 8 writes the
   orbit file "<model file>.orb", 32 writes "<model file>.dre", a command
   script for a graph-automorphism tool that the library never runs).
   *error (may be null) receives 0 or the error code; the handle may be
   non-null also on an error (time limit 2017, interrupt 2023: the orbits
   found so far). Free it with ZQdeleteSymmetry. */
ZQ_API ZQsymInfo *ZQfindSymmetry(ZQmodel *model, int *error);
/* Number of generators, number of column orbits, the start of each column
   orbit (num_col_orbits entries) and all columns orbit after orbit. Each
   output may be null; starts and members must hold n entries (n = the
   model's columns). 2010 for a null handle; 2009 when the search ran on a
   presolved copy, whose columns are not the model's. */
ZQ_API int ZQgetOrbitInfo(ZQsymInfo *info, int *num_generators, int *num_col_orbits, int *starts,
                          int *members);
/* Frees the result and sets *info to NULL; a null pointer is ignored.
   Returns 0. */
ZQ_API int ZQdeleteSymmetry(ZQsymInfo **info);

ZQ_EXTERN_C_END

#endif /* TARVO_SYMMETRY_H */
