// Life of a model's substitution lists (model/reform_lists.h).
#include "model/reform_lists.h"

void reform_lists_free(reform_lists **lists) {
  if (!lists) return;
  delete *lists;
  *lists = nullptr;
}
