// The elimination record of a full model: what the solution restore needs
// after a reduction or an aggregation removed variables and rows. It lives
// in the model's substitution lists (model/reform_lists.h), one list per
// kind of elimination, each entry (defining row, variable, the variable's
// coefficient in that row):
//   fixed list         -> reform_lists::primal1 (row -1: fixed by its bounds)
//   substitution list  -> reform_lists::primal2
//   aggregation list   -> reform_lists::dual
// The model owns the record and frees it with its data; a model copy made by
// ZQcopyModel does not carry it, one made by ZQcopyIMData does.
#pragma once

#include <vector>

#include "model/model.h"
#include "model/reform_lists.h"

enum class ElimList { fixed, substitution, aggregation };

// One list of the model's record, or null when the model has no record.
const reform_subst_list *elim_list(const ZQmodel *model, ElimList which);

// Replaces one list of the model's record by the given entries (the record
// is created on first use). 0 or 2001.
int elim_set_list(ZQmodel *model, ElimList which, const std::vector<int> &rows,
                  const std::vector<int> &vars, const std::vector<double> &coefs);

// Gives `target` its own copy of every non-empty list of `source`. 0 or 2001.
int elim_copy_record(const ZQmodel *source, ZQmodel *target);
