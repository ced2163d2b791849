// Plot tables of a population of trial points: a comment header and one
// record per point, whitespace-separated in 15-character fields, ready for
// gnuplot. Output goes to the caller's stream, or to standard output.
#include <cstdio>
#include <cstring>

#include "model/results.h"

namespace {

constexpr const char *kBlank = "               ";  // 15 blanks

// The model's title and objective name, "unknown" where it has none.
void model_names(ZQmodel *m, char *title, char *objname) {
  std::strcpy(title, "unknown");
  std::strcpy(objname, "unknown");
  if (!m) return;
  if (m->title && m->title[0]) std::snprintf(title, 256, "%s", m->title);
  if (m->objname && m->objname[0]) std::snprintf(objname, 256, "%s", m->objname);
}

void bound_line(FILE *fp, const double *v, int k, int m) {
  std::fprintf(fp, "#%15s %15s %15s", kBlank, kBlank, kBlank);
  for (int j = 0; j < k; ++j) std::fprintf(fp, " %15g", v[j]);
  for (int i = 0; i < m; ++i) std::fprintf(fp, " %15s", "");
  std::fprintf(fp, "\n");
}

}  // namespace

extern "C" ZQ_API int ZQprintGplotXSHead(ZQmodel *model, int k, int m, double *lb, double *ub,
                                         int population, FILE *stream, int evaluated, int size) {
  FILE *fp = stream ? stream : stdout;
  char title[256], objname[256];
  model_names(model, title, objname);
  std::fprintf(fp, "#\n");
  std::fprintf(fp, "# Model:'%s', objname:'%s', isEval'd:%d, Size:%d\n", title, objname, evaluated,
               size);
  std::fprintf(fp, "# Population #%d sorted w.r.t p(x) values\n", population);
  std::fprintf(fp, "#\n");
  std::fprintf(fp, "# Gnuplot ready! (e.g. splot 'Tset0-0.txt' using 4:5:1 #plots x1-x2-f(x)\n");
  std::fprintf(fp, "#%15d %15d %15d", 1, 2, 3);
  for (int c = 4; c <= k + m + 3; ++c) std::fprintf(fp, " %15d", c);
  std::fprintf(fp, "\n");
  if (lb) bound_line(fp, lb, k, m);
  if (ub) bound_line(fp, ub, k, m);
  std::fprintf(fp, "#%15s %15s %15s", kBlank, kBlank, kBlank);
  for (int j = 0; j < k; ++j) std::fprintf(fp, " %15s", "xxxxxxxxxxxxx");
  for (int i = 0; i < m; ++i) std::fprintf(fp, " %15s", "GGGGGGGGGGGGG");
  std::fprintf(fp, "\n");
  std::fprintf(fp, "#%15s %15s %15s", "f(x)", "p(x)", "i(x)");
  for (int j = 0; j < k; ++j) std::fprintf(fp, " %15d", j);
  for (int i = 0; i < m; ++i) std::fprintf(fp, " %15d", i);
  std::fprintf(fp, "\n");
  return std::fflush(fp);
}

extern "C" ZQ_API int ZQprintGplotXS(ZQmodel *model, double *x, int k, double *slacks, int m,
                                     FILE *stream, double f, double p, double i, int compute) {
  FILE *fp = stream ? stream : stdout;
  // Slacks are computed only for a point of the model's own size.
  if (compute && model && x && slacks && k == model->nvars && m == model->ncons &&
      model->status != ZQ_STATUS_UNLOADED)
    results_eval_slacks(model, x, slacks);
  std::fprintf(fp, "\n %15.6e %15.6e %15.6e", f, p, i);
  for (int j = 0; j < k && x; ++j) std::fprintf(fp, " %15.6e", x[j]);
  for (int r = 0; r < m && slacks; ++r) std::fprintf(fp, " %15.6e", slacks[r]);
  return std::fflush(fp);
}
