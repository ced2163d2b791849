// The lists of a model's elimination record (elimination_record.h): read
// one, replace one, copy them all to another model.
#include "global/reduce/elimination_record.h"

#include <new>

#include "tarvo.h"

namespace {

reform_subst_list &pick(reform_lists &rec, ElimList which) {
  switch (which) {
    case ElimList::fixed: return rec.primal1;
    case ElimList::substitution: return rec.primal2;
    case ElimList::aggregation: return rec.dual;
  }
  return rec.primal1;
}

}  // namespace

const reform_subst_list *elim_list(const ZQmodel *model, ElimList which) {
  if (!model || !model->reform) return nullptr;
  return &pick(*model->reform, which);
}

int elim_set_list(ZQmodel *model, ElimList which, const std::vector<int> &rows,
                  const std::vector<int> &vars, const std::vector<double> &coefs) {
  try {
    if (!model->reform) model->reform = new reform_lists();
    reform_subst_list fresh;
    fresh.count = static_cast<int>(vars.size());
    fresh.first = rows, fresh.second = vars, fresh.coef = coefs;
    pick(*model->reform, which) = std::move(fresh);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int elim_copy_record(const ZQmodel *source, ZQmodel *target) {
  if (!source->reform) return 0;
  try {
    if (!target->reform) target->reform = new reform_lists();
    for (ElimList k : {ElimList::fixed, ElimList::substitution, ElimList::aggregation}) {
      const reform_subst_list &from = pick(*source->reform, k);
      if (from.count > 0) pick(*target->reform, k) = from;
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}
