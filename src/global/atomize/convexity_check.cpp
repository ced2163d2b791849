// The convexity check of an instruction-list model: the model is convex
// when the objective is convex in the direction it is optimised (property
// CONST, LINEAR or CONVEX minimised; CONST, LINEAR or CONCAVE maximised)
// and every nonlinear row describes a convex set: a convex or
// quasi-convex row bounded above ('L'), a concave or quasi-concave row
// bounded below ('G'), or a constant or linear row. Anything else,
// unknown codes included, makes the model not convex.
#include "global/atomize/reform.h"

#include "env/param_records.h"

namespace {

enum Property : int {
  kUnknown = 0,
  kConst = 1,
  kLinear = 2,
  kConvex = 3,
  kConcave = 4,
  kQuasiConvex = 5,
  kQuasiConcave = 6,
};

bool objective_passes(int p, int sense) {
  if (p == kConst || p == kLinear) return true;
  return sense == ZQ_MAX ? p == kConcave : p == kConvex;
}

bool row_passes(int p, char type) {
  if (p == kConst || p == kLinear) return true;
  if (p == kConvex || p == kQuasiConvex) return type == 'L';
  if (p == kConcave || p == kQuasiConcave) return type == 'G';
  return false;
}

bool convex(const Instruction &st, int sense) {
  const int p = st.obj.nrows > 0 && !st.obj.props.empty() ? st.obj.props[0] : kUnknown;
  if (!objective_passes(p, sense)) return false;
  const Equation &con = st.con;
  for (int i = 0; i < con.nrows; ++i) {
    const size_t r = static_cast<size_t>(i);
    if (con.cls[r] == 0 || con.type[r] == 'N') continue;
    if (!row_passes(r < con.props.size() ? con.props[r] : kUnknown, con.type[r])) return false;
  }
  return true;
}

}  // namespace

int ZQmodelConvexCheck(ZQmodel *model) {
  if (!model || !model->NLPPam_) return 0;
  const int sense = model->instr && model->instr->obj.nrows > 0 && model->instr->obj.type[0] == 'G'
                        ? ZQ_MAX
                        : model->objsense;
  model->NLPPam_->nlp_convex_flag = model->instr && convex(*model->instr, sense) ? 1 : 0;
  return 0;
}
