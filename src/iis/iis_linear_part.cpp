// The first look at a nonlinear model: its linear rows alone are solved as an
// LP and, when they are already infeasible, analysed as that LP. An IIS of the
// linear rows is an IIS of the whole model (every row of it belongs to the
// model), and finding it costs simplex solves instead of nonlinear ones.
//
// The nonlinear and quadratic rows are hidden from the solvers for the length
// of the step: their counts in the model record are set to 0 (so every route
// sees a linear model, and the analysis of the linear part does not come back
// here) and the rows themselves are made free, since their linear coefficients
// alone say nothing about the row. Everything is put back before returning.
#include <vector>

#include "iis/iis.h"
#include "model/model_access.h"

using namespace iis;

namespace {

// Counts of the model record that mark nonlinear and quadratic data, with the
// values they had before the step hid them; they come back when the record
// goes, also when memory runs out on the way.
struct hidden_counts {
  ZQmodel *model = nullptr;
  bool nlp = false, qc = false;
  int nnonlin_rows = 0, nnonlin_vars = 0, nnlp_nnz = 0, nqc_nnz = 0;

  void hide_nlp(ZQmodel *model) {
    nnonlin_rows = model->nnonlin_rows;
    nnonlin_vars = model->nnonlin_vars;
    nnlp_nnz = model->nnlp_nnz;
    model->nnonlin_rows = model->nnonlin_vars = model->nnlp_nnz = 0;
    nlp = true;
  }
  void hide_qc(ZQmodel *model) {
    nqc_nnz = model->nqc_nnz;
    model->nqc_nnz = 0;
    qc = true;
  }
  void put_back() {
    if (nlp) {
      model->nnonlin_rows = nnonlin_rows;
      model->nnonlin_vars = nnonlin_vars;
      model->nnlp_nnz = nnlp_nnz;
    }
    if (qc) model->nqc_nnz = nqc_nnz;
    nlp = qc = false;
  }
  ~hidden_counts() { put_back(); }
};

// Rows made free for the step, given their own types back when it goes.
struct freed_rows {
  ZQmodel *model = nullptr;
  std::vector<int> rows;
  std::vector<char> types;
  void put_back() {
    if (!types.empty())
      ZQmodifyConstraintType(model, static_cast<int>(rows.size()), rows.data(), types.data());
    types.clear();
  }
  ~freed_rows() { put_back(); }
};

// The rows listed become free; `types` receives their own type letters.
int free_rows(ZQmodel *model, const std::vector<int> &rows, std::vector<char> *types) {
  types->clear();
  if (rows.empty()) return 0;
  for (int r : rows) types->push_back(model->contype[r]);
  std::vector<char> free_types(rows.size() + 1, 'N');
  return ZQmodifyConstraintType(model, static_cast<int>(rows.size()), rows.data(),
                                free_types.data());
}

std::vector<int> nonlinear_rows(const IISWork &w) {
  std::vector<char> seen(w.nrows > 0 ? w.nrows : 1, 0);
  std::vector<int> rows;
  for (const auto *list : {&w.nlp_rows, &w.qc_rows})
    for (int r : *list)
      if (r >= 0 && r < w.nrows && !seen[r]) {
        seen[r] = 1;
        rows.push_back(r);
      }
  return rows;
}

// Solves the linear part and analyses it when infeasible; 1 when it did.
int analyse_linear_part(ZQmodel *model, int level, int *inner) {
  int status = 0;
  if (ZQoptimize(model, ZQ_METHOD_FREE, &status) != 0) return 0;
  if (status != kStInfeasible && status != kStLocalInfeasible) {
    ZQlogmod(model, 1, "\nLinear model is not infeasible (status = %d) ", status);
    ZQlogmod(model, 1, "%s", "\nContinuing analysis with original model");
    return 0;
  }
  ZQlogmod(model, 1, "\nLinear model is infeasible (status = %d) ", status);
  *inner = ZQfindIIS(model, level);
  if (model->iisinfo) model->iisinfo->relaxed = 1;
  return 1;
}

}  // namespace

int zqi_try_as_lp(ZQmodel *model, int level, int *err) {
  *err = 0;
  int saved_as_lp = 0;
  int rc = model_get_int_param(model, ZQ_IPARAM_NLP_SOLVE_AS_LP, &saved_as_lp);
  if (!rc) rc = ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_SOLVE_AS_LP, 1);
  if (rc) {
    *err = rc;
    return 0;
  }
  ZQlogmod(model, 1, "%s", "\nNonlinear restrictions are temporarily dropped.");
  ZQlogmod(model, 1, "%s", "\nResolving and analyzing as an LP model.");
  IISWork w;
  rc = iis_com_init_uinfo(model, &w);
  hidden_counts hidden;
  hidden.model = model;
  if (!rc && w.nnlp_rows > 0) {
    int found = 0;
    rc = iis_list_nlp_rows(model, &w, &found);
    if (!rc && found != w.nnlp_rows)
      ZQlogmod(model, 1, "%s", "\nError: IIS finder's nonlinear-row count does not match");
    if (!rc) rc = ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_SOLVE_AS_LP, 1);
    if (!rc) {
      ZQlogmod(model, 1, "\nDetected %d nonlinear rows and disabled them temporarily", w.nnlp_rows);
      hidden.hide_nlp(model);
    }
  }
  if (!rc && w.nqc_rows > 0) {
    rc = iis_list_qc_rows(model, &w);
    if (!rc) {
      ZQlogmod(model, 1, "\nDetected %d quadratic rows and disabled them temporarily", w.nqc_rows);
      hidden.hide_qc(model);
    }
  }
  freed_rows freed;
  freed.model = model;
  if (!rc) {
    freed.rows = nonlinear_rows(w);
    rc = free_rows(model, freed.rows, &freed.types);
  }
  int answer = 0, inner = 0;
  if (!rc) answer = analyse_linear_part(model, level, &inner);
  freed.put_back();
  hidden.put_back();
  const int put = ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_SOLVE_AS_LP, saved_as_lp);
  *err = answer ? inner : rc ? rc : put;
  return answer;
}
