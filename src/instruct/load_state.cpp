// Life cycle of the instruction-list family's load state (load_state.h).
#include "instruct/load_state.h"

#include <cstdlib>
#include <new>

#include "model/model.h"

instr_load_state *instr_load_state_get(ZQmodel *model) {
  if (!model->instr_load) model->instr_load = new (std::nothrow) instr_load_state();
  return model->instr_load;
}

void instr_load_state_free(ZQmodel *model) {
  instr_load_state *s = model->instr_load;
  if (!s) return;
  std::free(s->obj_list);
  std::free(s->con_list);
  std::free(s->nlfunc_list);
  delete s;
  model->instr_load = nullptr;
}
