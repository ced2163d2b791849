// Saving and restoring the model parameters an analysis changes for its
// length: each parameter is saved once, before its first change, and every
// saved value is put back at the end of the call.
#include <algorithm>

#include "iis/iis.h"
#include "model/model_access.h"

namespace {

// The pointer refers into the vector and is valid only until an entry is added or the vector is
// cleared.
iis_param_saver::entry *find_entry(std::vector<iis_param_saver::entry> &v, int id) {
  for (auto &e : v)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace

// A second save of the same id does nothing, so the oldest value survives. With 3 in the model,
// set_int to 5 and then to 7 keeps 3 for the restore.
int iis_param_saver::save_int(ZQmodel *model, int id) {
  if (has(id)) return 0;
  int v = 0;
  if (int rc = model_get_int_param(model, id, &v)) return rc;
  saved.push_back({id, false, v, 0.0});
  return 0;
}

int iis_param_saver::save_dou(ZQmodel *model, int id) {
  if (has(id)) return 0;
  double v = 0;
  if (int rc = model_get_dou_param(model, id, &v)) return rc;
  saved.push_back({id, true, 0, v});
  return 0;
}

// If the old value cannot be read, the parameter is left unchanged, since it could not be put
// back.
int iis_param_saver::set_int(ZQmodel *model, int id, int value) {
  if (int rc = save_int(model, id)) return rc;
  return ZQsetModelIntParameter(model, id, value);
}

int iis_param_saver::set_dou(ZQmodel *model, int id, double value) {
  if (int rc = save_dou(model, id)) return rc;
  return ZQsetModelDouParameter(model, id, value);
}

bool iis_param_saver::has(int id) const {
  return std::any_of(saved.begin(), saved.end(), [id](const entry &e) { return e.id == id; });
}

// A saved double is cut to its integer part, so 2.9 gives 2.
int iis_param_saver::saved_int(int id) const {
  for (const auto &e : saved)
    if (e.id == id) return e.dbl ? static_cast<int>(e.dval) : e.ival;
  return iis::kNotSaved;
}

// The entry stays in the list, so restore writes the same value again later.
int iis_param_saver::restore_one(ZQmodel *model, int id) {
  entry *e = find_entry(saved, id);
  if (!e) return 0;
  return e->dbl ? ZQsetModelDouParameter(model, id, e->dval)
                : ZQsetModelIntParameter(model, id, e->ival);
}

// Goes through the entries from last to first and tries each one even after a failure. An id in
// skip_errors is still restored; only its error is ignored. The first other error is returned.
int iis_param_saver::restore(ZQmodel *model, const std::vector<int> &skip_errors) {
  int first = 0;
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
    int rc = it->dbl ? ZQsetModelDouParameter(model, it->id, it->dval)
                     : ZQsetModelIntParameter(model, it->id, it->ival);
    const bool skip = std::find(skip_errors.begin(), skip_errors.end(), it->id) != skip_errors.end();
    if (rc && !skip && !first) first = rc;
  }
  // An empty list makes a second restore harmless and lets the next save read fresh values.
  saved.clear();
  return first;
}
