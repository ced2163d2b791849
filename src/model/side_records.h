// Side records a model owns for special constraint classes that other
// subsystems fill: the perspective-cut triples the MIP presolve finds and
// the bilinear and trilinear product-term lists of the global solver's
// relaxations. The model releases them when it is cleared or deleted and
// a model copy takes its own copy of the perspective-cut record; the
// builders of the records live with their subsystems.
#pragma once

struct ZQmodel;

// Perspective-cut triples: per entry a continuous column x, its epigraph
// column t and its indicator z, with one value.
struct ZQpersp_data {
  // Sizes
  int count;     // entries in use
  int capacity;  // entries allocated
  // Entries
  double *value;  // [capacity] one value per entry
  int *x;         // [capacity] continuous column
  int *t;         // [capacity] epigraph column
  int *z;         // [capacity] indicator column
};

// Bilinear terms w = x * y: term k reads
// termVar[k] = discVar[termDisc[k]] * termPartner[k].
struct BLTData {
  // Terms
  int nTerm;         // number of terms
  int *termVar;      // [nTerm] the variable holding each product
  int *termPartner;  // [nTerm] the factor that is not discretized
  int *termDisc;     // [nTerm] position in discVar of the discretized factor
  // Discretized variables
  int nDisc;     // number of discretized variables
  int *discVar;  // [nDisc] variable index of each discretized variable
};

// Trilinear terms w = x * y * z.
struct TLTData {
  // Terms
  int nTerm;     // number of terms
  int *termVar;  // [nTerm] the variable holding each product
  int *fac1Var;  // [nTerm] first factor
  int *fac2Var;  // [nTerm] second factor
  int *fac3Var;  // [nTerm] third factor
};

// Releases the record and its arrays and clears the model's pointer;
// nothing when the model has none.
void side_free_persp(ZQmodel *model);
void side_free_blt(ZQmodel *model);
void side_free_tlt(ZQmodel *model);
// Replaces the target's perspective-cut record by a copy of the source's
// (none when the source has no record or a count <= 0); 0 or 2001. After a
// failed array copy the target holds the record with the arrays not yet
// copied absent, which side_free_persp accepts.
int side_copy_persp(const ZQmodel *source, ZQmodel *target);
