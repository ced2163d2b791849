// The instruction cut list: cuts of the global box search that come from
// structures the model declares (tangent planes of rows marked convex or
// concave, pairwise-product and eigenvector cuts of semidefinite blocks).
// The list hangs off the atomic model (its relaxation record, freed with
// the model and never copied with it), so a cut can
// leave the relaxation model when it stops binding, come back when a box
// that recorded it is loaded again, travel with the boxes made by splitting
// and be shared by the parallel box workers. An entry names no variables:
// coefficient j belongs to the j-th variable of its structure's variable
// list, whose indexes are the relaxation model's columns.
//
// Status of an entry: 0 pending (to be added at the next cut pass), > 0 the
// relaxation model's row holding it, < 0 dropped.
//
// The list shared by the box workers is locked (`lock`) by every access made
// while other workers may store into it: the stores, the first worker's
// appends, status changes and renumbering.
#pragma once

#include <mutex>

struct ZQmodel;

struct CutEntry {
  int kind = 0;           // 0 pairwise product, 1 tangent plane of a row, 2 eigenvector cut
  int index = 0;          // kind 1: property-list position; 0 and 2: semidefinite block number
  char sense = 'G';       // 'G' or 'L'
  double rhs = 0.0;
  int ncoef = 0;
  double *coef = nullptr;  // [ncoef], owned
};

struct InstCutlist {
  int count = 0;     // entries in use
  int capacity = 0;  // entries allocated; 0 until the first append
  int *status = nullptr;        // [capacity]
  CutEntry *entries = nullptr;  // [capacity]
  std::mutex lock;
};

// The positions of the shared list a box recorded (carried with the box).
struct BoxCutIndex {
  int count = 0, capacity = 0;
  int *index = nullptr;  // [capacity], malloc block
};
void box_cut_index_free(BoxCutIndex &box);

// The model's list, created empty when missing (null without a model or
// memory).
InstCutlist *inst_cutlist_get(ZQmodel *model);
InstCutlist *inst_cutlist_peek(const ZQmodel *model);

// Appends one entry (the coefficients copied) with the status given; its
// position in *pos. The first append gives capacity 64; the capacity
// doubles when count + 1 would reach it. 0 or 2001. Locks the list.
int AppendInstCutlist(InstCutlist *list, int kind, int index, char sense, double rhs, int ncoef,
                      const double *coef, int status, int *pos);
// Records in the box the live entries of `slot` from `start` on: their own
// positions when slot is the shared list, else the positions of copies
// appended to the shared list. The box then holds exactly the positions of
// this call. 0 or 2001.
int StoreInstCutlist(InstCutlist *shared, int start, InstCutlist *slot, BoxCutIndex *box);
// Replaces the model's list by a deep copy of `source`: 0 (also for an
// absent source), 2010 without a model or store, 2001.
int CopyInstCutlist(InstCutlist *source, ZQmodel *model);
// Removes the idle cut rows (no dual, room to spare) of the relaxation
// model from its first cut row on, and renumbers the statuses of the
// atomic model's list to match. 0 or the error of the row removal.
int UpdateInstCutlist(ZQmodel *cmodel, ZQmodel *amodel);
// Frees the list and clears the pointer.
void DeleteInstCutlist(InstCutlist **list);
