// Evaluation of a function given as code at one argument value: the
// argument's start value is replaced for the call and put back on every
// path, so the builders leave the model's start point as they found it.
#include "global/envelope/envelope.h"
#include "instruct/instruct.h"

int envelope_eval(ZQmodel *model, int list, int x, int start, int end, double v, double *value,
                  double *slope) {
  if (!model || !model->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  VariableTable &vars = model->instr->vars;
  if (x < 0 || x >= vars.count) return ZQERR_INDEX_OUT_OF_RANGE;
  double &sx = vars.start[static_cast<size_t>(x)];
  const double saved = sx;
  sx = v;
  double f = 0, d = 0;
  const int rc = exec_instruct(model, slope ? 2 : 1, list, -1, x, start, end, vars.start.data(),
                               nullptr, nullptr, &f, slope ? &d : nullptr, nullptr, nullptr,
                               false);
  sx = saved;
  if (rc) return rc;
  if (value) *value = f;
  if (slope) *slope = d;
  return 0;
}

double envelope_flttol(const ZQmodel *model) {
  return model && model->GOPPam_ ? model->GOPPam_->gop_flttol : 1e-10;
}

double envelope_boxtol(const ZQmodel *model) {
  return model && model->GOPPam_ ? model->GOPPam_->gop_boxtol : 1e-6;
}
