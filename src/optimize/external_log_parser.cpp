// Parsers of an external command-line solver's log: the simplex table and
// final lines of a continuous run, the node table and summary of an integer
// run. Each piece updates the run state and the model's solution block, so
// progress reads current while the program runs.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "optimize/external_solve.h"
#include "simplex/poll.h"

namespace {

double word_value(const char *w, int sense) {
  if (std::strcmp(w, "-") == 0) return sense * 1e30;
  return std::atof(w);
}

// A row of the node table.
int mip_node_row(ZQmodel *model, grb_run_state *st, const char *piece) {
  char w[10][64] = {};
  double nodeiter = 0;
  if (piece[0] == ' ') {
    std::sscanf(piece, "%63s %63s %63s %63s %63s %63s %63s %63s %63s %63s", w[0], w[1], w[2], w[3], w[4], w[5],
                w[6], w[7], w[8], w[9]);
    st->explored = std::atoi(w[0]);
    st->unexplored = std::atoi(w[1]);
    const int s = std::strcmp(w[2], "infeasible") == 0 || std::strcmp(w[2], "cutoff") == 0 ? -1 : 0;
    st->incumbent = word_value(w[5 + s], st->sense);
    st->bound = std::atof(w[6 + s]);
    st->gap = std::atof(w[7 + s]) / 100.0;
    nodeiter = std::strcmp(w[8 + s], "-") == 0 ? 0 : std::atof(w[8 + s]);
  } else {
    std::sscanf(piece, "%63s %63s %63s %63s %63s %63s %63s %63s %63s", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
                w[7], w[8]);
    st->explored = std::atoi(w[1]);
    st->unexplored = std::atoi(w[2]);
    const int s = piece[0] == '*' ? 1 : 0;
    st->incumbent = word_value(w[3 + s], st->sense);
    st->bound = std::atof(w[4 + s]);
    st->gap = std::atof(w[5 + s]) / 100.0;
    nodeiter = std::strcmp(w[6 + s], "-") == 0 ? 0 : std::atof(w[6 + s]);
  }
  if (std::abs(st->incumbent) < 1e30) st->outcome = 5;
  ZQmipsol *ms = model->mipsol;
  if (ms) {
    ms->mip_obj = st->incumbent;
    ms->mip_bestbound = st->bound;
    ms->mip_rel_gap = st->gap;
    ms->active_nodes = st->unexplored;
    ms->branch_count = st->explored + st->unexplored;
    ms->sim_iter = nodeiter * st->explored;
    ms->MIPstatus = st->outcome;
  }
  st->iters = nodeiter * st->explored;
  return ms ? timelapsed(model, ms->opt_time, 5, 0, -1.0) : 0;
}

int mip_summary(ZQmodel *model, grb_run_state *st, const char *piece) {
  ZQmipsol *ms = model->mipsol;
  if (std::strstr(piece, "Explored")) {
    char a[64] = {}, b[64] = {}, c[64] = {};
    if (std::sscanf(piece, "Explored %63s nodes (%63s simplex iterations) in %63s seconds", a, b, c) >= 2) {
      st->explored = std::atoi(a);
      st->iters = std::atof(b);
      if (ms) ms->branch_count = st->explored, ms->sim_iter = st->iters;
    }
  }
  if (std::strstr(piece, "Best objective")) {
    char text[128];
    std::snprintf(text, sizeof text, "%s", piece);
    for (char *p = text; *p; ++p)
      if (*p == ',') *p = ' ';
    char w[6][64] = {};
    std::sscanf(text, "%63s %63s %63s %63s %63s %63s", w[0], w[1], w[2], w[3], w[4], w[5]);
    st->incumbent = word_value(w[2], st->sense);
    st->bound = std::atof(w[5]);
    if (ms) ms->mip_obj = st->incumbent, ms->mip_bestbound = st->bound;
  }
  if (ms) ms->MIPstatus = st->outcome, ms->active_nodes = st->unexplored;
  return ms ? timelapsed(model, ms->opt_time, 5, 1, -1.0) : 0;
}

}  // namespace

int grb_parse_mip_piece(ZQmodel *model, grb_run_state *st, const char *piece) {
  auto final_line = [&](int outcome) {
    if (outcome) st->outcome = outcome;
    st->unexplored = 0;
    if (model->mipsol) model->mipsol->active_nodes = 0;
    st->final_mode = true;
    st->table = false;
    return 0;
  };
  if (std::strstr(piece, "Optimal solution found")) return final_line(1);
  if (std::strstr(piece, "Model is infeasible")) return final_line(3);
  if (std::strstr(piece, "Model is unbounded")) return final_line(4);
  if (std::strstr(piece, "Cutting planes")) {
    st->final_mode = true;
    st->table = false;
    return 0;
  }
  if (st->table) return mip_node_row(model, st, piece);
  if (std::strstr(piece, "Expl Unexpl")) {
    st->table = true;
    return 0;
  }
  if (st->final_mode) return mip_summary(model, st, piece);
  return 0;
}

int grb_parse_lp_piece(ZQmodel *model, grb_run_state *st, const char *piece) {
  ZQsol *sol = model->sol;
  if (const char *p = std::strstr(piece, "Optimal objective")) {
    char w[64] = {};
    std::sscanf(p, "Optimal objective %63s", w);
    st->model_status = st->dual_status = st->outcome = 2;
    st->pobj = st->dobj = std::atof(w);
    if (sol) sol->pobj = sol->dobj = st->pobj;
    st->table = false;
  } else if (std::strstr(piece, "Infeasible model")) {
    st->model_status = 3, st->dual_status = 4, st->outcome = 3;
    st->table = false;
  } else if (std::strstr(piece, "Unbounded model")) {
    st->model_status = 4, st->dual_status = 3, st->outcome = 4;
    st->table = false;
  } else if (const char *q = std::strstr(piece, "Solved in")) {
    char a[64] = {}, b[64] = {};
    std::sscanf(q, "Solved in %63s iterations and %63s seconds", a, b);
    st->iters = std::atoi(a);
    st->seconds = std::atof(b);
    st->table = false;
  } else if (st->table) {
    char w[5][64] = {};
    std::sscanf(piece, "%63s %63s %63s %63s %63s", w[0], w[1], w[2], w[3], w[4]);
    st->iters = std::atof(w[0]);
    const double obj = std::atof(w[1]);
    st->pobj = st->method == 1 ? obj : 0;
    st->dobj = st->method == 1 ? 0 : obj;
    st->pinf = std::atof(w[2]);
    st->dinf = std::atof(w[3]);
    if (sol) {
      sol->sim_iter = st->iters;
      sol->pobj = st->pobj, sol->dobj = st->dobj;
      sol->pinfeas = st->pinf, sol->dinfeas = st->dinf;
      return timelapsed(model, sol->solve_time, st->method, 0, -1.0);
    }
  } else if (std::strstr(piece, "Iteration    Objective       Primal Inf")) {
    st->table = true;
  }
  return 0;
}
