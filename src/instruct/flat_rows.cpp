// The flat form of a store's rows (see flat_rows.h).
#include "instruct/flat_rows.h"

void flatten_rows(const Instruction &st, FlatRows &f) {
  for (int list = 0; list < 2; ++list) {
    const Equation &eq = list ? st.con : st.obj;
    for (int r = 0; r < eq.nrows; ++r) {
      (list ? f.conbeg : f.objbeg).push_back(static_cast<int>(f.code.size()));
      f.code.insert(f.code.end(), eq.code.begin() + eq.start[r], eq.code.begin() + eq.end[r]);
      (list ? f.conlen : f.objlen).push_back(eq.end[r] - eq.start[r]);
      if (list) f.contypes.push_back(eq.type[r]);
      else f.sense.push_back(eq.type[r] == 'G' ? -1 : 1);
    }
  }
}
