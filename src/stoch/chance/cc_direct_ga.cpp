// Method 4 of the stochastic solve: a chance-constrained model searched by
// the genetic algorithm instead of solving its chance-constrained
// equivalent as one MIP. The standard form runs the engine on the
// equivalent itself and leaves the instance on it, so that the host can
// install any member of the final population. The projected form searches
// one 0-1 gene per set and scenario (1: the scenario may violate the set)
// and scores a gene vector by an LP, the projected direct model: the
// equivalent without indicators and probability rows, with elastic columns
// on every chance row whose bounds the genes open. A scenario that shares
// its realization with earlier scenarios opens the elastic columns of that
// realization's rows. Seeds relax, per set, as many drawn scenarios as the
// level allows.
#include <cmath>
#include <cstdio>
#include <vector>

#include "model/model.h"
#include "model/model_access.h"
#include "stoch/chance/chance_cc.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/ga/ga.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

namespace {

constexpr double kOpen = 1e30;

ZQmodel *deteqc(SPData *d, int *rc) {
  if (d->stoc.deteqChance) return *rc = 0, d->stoc.deteqChance;
  return ZOV_getDeteqModel(d, SP_DETEQ_CHANCE, rc);
}

// Row of set j's row position o for scenario s in the equivalent: the core
// row for a realization kept on the core rows, else the realization's own.
int chance_row(SPData *d, int j, int s, int o) {
  const SPChanceSet &set = d->chance.sets[static_cast<size_t>(j)];
  int first = 0;
  sp_cc_indicator(d, j, s, &first);
  if (first == 0) {
    const int q = set.rows[static_cast<size_t>(o)];
    return d->core.rowPos.empty() ? q : d->core.rowPos[static_cast<size_t>(q)];
  }
  return first + o;
}

int elastic_col(SPData *d, int j, int s, int o) {
  const int S = sp_num_scenarios(d);
  int before = 0;
  for (int k = 0; k < j; ++k) before += d->chance.sets[static_cast<size_t>(k)].nRows;
  return d->core.numCols + S * before + s * d->chance.sets[static_cast<size_t>(j)].nRows + o;
}

int quota(const SPChanceSet &set, int S) { return static_cast<int>(std::floor(S * (1.0 - set.prob))); }

// Seeds: with continuous genes one solve with every gene at 0, then up to
// half a population of drawn relaxations within each set's quota.
int init_root_pop(SPData *d, GAInstance *ga) {
  if (!d || !ga) return ZQERR_ILLEGAL_NULL_POINTER;
  const int S = sp_num_scenarios(d), C = d->chance.numSets;
  ga->seed->bestObj = 1e30, ga->seed->worstObj = -1e30;
  if (ga->nInt == 0) return 0;
  std::vector<std::vector<int>> bits;
  std::vector<int *> ptr;
  for (int i = 0; i < ga->nInt; ++i) bits.emplace_back(static_cast<size_t>(std::max(ga->bitCount[static_cast<size_t>(i)], 1)), 0);
  for (auto &b : bits) ptr.push_back(b.data());
  int rc = 0;
  if (ga->nCont > 0 && ga->nSeeds < ga->popSize) {
    rc = XSPGA_InitIndivOpt(ga, ga->seed, &ga->seed->ind[static_cast<size_t>(ga->nSeeds)], ptr.data());
    if (!rc) ++ga->nSeeds;
  }
  for (int i = 0; i < ga->popSize / 2 && ga->nSeeds < ga->popSize; ++i) {
    for (int j = 0; j < C; ++j) {
      const int k = quota(d->chance.sets[static_cast<size_t>(j)], S);
      for (int t = 0; t < k; ++t) {
        const int g = j * S + ZQgetInt32RV(ga->rg, 0, S - 1);
        if (g < ga->nInt && ga->bitCount[static_cast<size_t>(g)] > 0) bits[static_cast<size_t>(g)][0] = 1;
      }
    }
    GAIndividual *x = &ga->seed->ind[static_cast<size_t>(ga->nSeeds)];
    rc = ga->nCont > 0 ? XSPGA_InitIndivOpt(ga, ga->seed, x, ptr.data()) : XSPGA_InitIndiv(ga, ga->seed, x, nullptr, ptr.data());
    if (!rc) ++ga->nSeeds;
    for (auto &b : bits) std::fill(b.begin(), b.end(), 0);
  }
  return rc;
}

int finish_run(GAInstance *ga, int rc) {
  if (!rc) {
    XSPGA_PrintPopulFeas(ga, ga->current, ga->streams[2]);
    rc = XSPGA_PrintStat(ga);
  }
  std::fputs("\nQuitting\n", stdout);
  std::fflush(stdout);
  return rc;
}

int solve_std(SPData *d) {
  ZQmodel *C = d->stoc.deteqChance;
  char name[256] = "ZQmodel";
  if (ZQgetNameData(C, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) || !*name)
    std::snprintf(name, sizeof name, "%s", "ZQmodel");
  int rc = 0;
  GAInstance *ga = XSPGA_NewModel(C, 0, name, &rc);
  if (!ga) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  rc = XSPGA_SetEvalFunc(ga, GAeval_StdModel, d);
  if (!rc) init_root_pop(d, ga);
  if (!rc) rc = XSPGA_SolveLoop(ga);
  return finish_run(ga, rc);
}

}  // namespace

// ---------------------------------------------------------------------------
// Projected form

int ZOV_buildCCPDirectModel(SPData *d) {
  if (!d) return ZQERR_ILLEGAL_NULL_POINTER;
  int rc = 0;
  ZQmodel *C = deteqc(d, &rc);
  if (!C) return rc;
  const int n = d->core.numCols, N = C->nvars, r = C->ncons, S = sp_num_scenarios(d), K = d->chance.numSets;
  ZQdeleteModel(&d->stoc.ccpDirect);
  ZQmodel *D = ZQcopyModel(C, &rc);
  if (!D) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  D->ga_instance = nullptr;
  d->stoc.ccpDirect = D;
  std::vector<int> cols, rows;
  for (int k = n; k < N; ++k) cols.push_back(k);
  for (int i = r - K; i < r; ++i) rows.push_back(i);
  if (!cols.empty() && (rc = ZQdeleteVariables(D, static_cast<int>(cols.size()), cols.data()))) return rc;
  if (!rows.empty() && (rc = ZQdeleteConstraints(D, static_cast<int>(rows.size()), rows.data()))) return rc;
  std::vector<int> beg, len, idx;
  std::vector<double> val;
  for (int j = 0; j < K; ++j) {
    const SPChanceSet &set = d->chance.sets[static_cast<size_t>(j)];
    if (set.nRows > 0 && d->chance.startRow[static_cast<size_t>(j) * static_cast<size_t>(S + 1)] != 0)
      return ZQERR_INTERNAL_ERROR;
    for (int s = 0; s < S; ++s)
      for (int o = 0; o < set.nRows; ++o) {
        const int row = chance_row(d, j, s, o);
        const char t = D->contype[row];
        if (t != 'L' && t != 'G') return ZQERR_INTERNAL_ERROR;
        beg.push_back(static_cast<int>(idx.size())), len.push_back(1);
        idx.push_back(row), val.push_back(t == 'L' ? -1.0 : 1.0);
      }
  }
  const int E = static_cast<int>(beg.size());
  beg.push_back(static_cast<int>(idx.size()));
  std::vector<double> zero(static_cast<size_t>(E), 0.0);
  std::string types(static_cast<size_t>(E), 'C');
  if (E > 0 && (rc = ZQaddVariables(D, E, types.c_str(), nullptr, beg.data(), len.data(), val.data(), idx.data(),
                                    zero.data(), zero.data(), zero.data())))
    return rc;
  int ncont = 0;
  model_get_info(D, ZQ_IINFO_NUM_CONT, &ncont);
  sp_log(d, 1, "\nBuilt CCP/DS model with %d cons, %d vars (%d int)", D->ncons, D->nvars, D->nvars - ncont);
  return 0;
}

int GAeval_Deteqc_Proj(GAInstance *ga, const double *, double *ints, int **bits, double *objs, double *cons,
                       void *user) {
  SPData *d = static_cast<SPData *>(user);
  ZQmodel *D = d ? d->stoc.ccpDirect : nullptr;
  if (!D) return ZQERR_ILLEGAL_NULL_POINTER;
  if (ga->nInt > 0)
    if (int rc = XSPGA_DecodeBinaryGenes(ga, bits, ints)) return rc;
  const int S = sp_num_scenarios(d), K = d->chance.numSets, m = D->ncons;
  int R = 0;
  for (int j = 0; j < K; ++j) R += d->chance.sets[static_cast<size_t>(j)].nRows;
  if (R != d->chance.numChanceRows) return ZQERR_INTERNAL_ERROR;
  std::vector<int> open;
  for (int j = 0; j < K; ++j) {
    const SPChanceSet &set = d->chance.sets[static_cast<size_t>(j)];
    cons[m + j] = 1.0 - set.prob;
    for (int s = 0; s < S; ++s) {
      if (bits[j * S + s][0] != 1) continue;
      cons[m + j] -= d->stoc.scenProb.empty() ? 1.0 / S : d->stoc.scenProb[static_cast<size_t>(s)];
      for (int o = 0; o < set.nRows; ++o) open.push_back(elastic_col(d, j, s, o));
    }
  }
  std::vector<double> up(open.size(), kOpen), zero(open.size(), 0.0);
  int rc = open.empty() ? 0 : ZQmodifyUpperBounds(D, static_cast<int>(open.size()), open.data(), up.data());
  int status = 0;
  if (!rc) rc = ZQoptimize(D, 0, &status);
  if (!rc) {
    double pobj = 0;
    model_get_info(D, ZQ_DINFO_POBJ, &pobj);
    const int sense = ga->objDir;
    objs[0] = status == 1 || status == 2 || status == 5 || status == 8 ? sense * pobj
              : status == 4                                             ? sense * -1e30
                                                                        : sense * 1e30;
    int it[3] = {0, 0, 0};
    model_get_info(D, ZQ_IINFO_SIM_ITER, &it[0]);
    model_get_info(D, ZQ_IINFO_NLP_ITER, &it[1]);
    model_get_info(D, ZQ_IINFO_BAR_ITER, &it[2]);
    ga->counters->simIter += it[0], ga->counters->nlpIter += it[1], ga->counters->barIter += it[2];
    if (ZQgetSlacks(D, cons) != 0)
      for (int i = 0; i < m; ++i) cons[i] = 0;
    for (int i = 0; i < m; ++i) {
      if (D->contype[i] == 'G') cons[i] = -cons[i];
      else if (D->contype[i] == 'E') cons[i] = -std::fabs(cons[i]);
    }
    for (int j = 0; j < K; ++j)
      if (d->chance.sets[static_cast<size_t>(j)].sense == 'L') cons[m + j] = -cons[m + j];
  }
  const int reset = open.empty() ? 0 : ZQmodifyUpperBounds(D, static_cast<int>(open.size()), open.data(), zero.data());
  return rc ? rc : reset;
}

namespace {

int solve_proj(SPData *d) {
  ZQmodel *C = d->stoc.deteqChance;
  ZQenv *env = nullptr;
  if (int rc = ZQgetModelEnv(C, &env)) return rc;
  const int S = sp_num_scenarios(d), K = d->chance.numSets, r = d->stoc.ccpDirect->ncons + K;
  char name[256] = "CCPmodel";
  if (ZQgetNameData(C, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) || !*name)
    std::snprintf(name, sizeof name, "%s", "CCPmodel");
  GAInstance *ga = XSPGA_NewEnv(env, name);
  if (!ga) return ZQERR_OUT_OF_MEMORY;
  // The engine reports through the owning model's log.
  ga->logFunc = d->model->cb_log, ga->logData = d->model->cb_log_data, ga->logModel = d->model;
  int sense = 1;
  std::vector<char> rt(static_cast<size_t>(C->ncons) + 1, 0);
  int rc = ZQgetLPData(C, &sense, nullptr, nullptr, nullptr, rt.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
  // The constraint vector: the direct model's rows, then one entry per set.
  std::vector<char> types(static_cast<size_t>(r), 'G');
  for (int i = 0; i < d->stoc.ccpDirect->ncons; ++i) types[static_cast<size_t>(i)] = d->stoc.ccpDirect->contype[i];
  std::string coltypes(static_cast<size_t>(S) * K, 'B');
  std::vector<double> lb(coltypes.size(), 0.0), ub(coltypes.size(), 1.0);
  if (!rc) rc = XSPGA_LoadDataInternal(ga, 1, sense, r, static_cast<int>(coltypes.size()), coltypes.c_str(), types.data(),
                                       lb.data(), ub.data());
  if (!rc) rc = XSPGA_SetEvalFunc(ga, GAeval_Deteqc_Proj, d);
  if (!rc) ga->fileOut = 0;
  if (!rc) init_root_pop(d, ga);
  if (!rc) rc = XSPGA_SolveLoop(ga);
  rc = finish_run(ga, rc);
  XSPGA_Free(&ga);
  return rc;
}

}  // namespace

int ZOV_solveDS_CCP(SPData *d, int *) {
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  if (d->chance.numSets == 0) return ZQERR_SP_NO_CHANCE_CONSTRAINTS_WERE_LOADED;
  int rc = 0;
  if (!deteqc(d, &rc)) return rc;
  const int form = d->spPam->stoc_ds_subform;
  if (form <= 0) {
    ZQcopyAllPam(d->model, d->stoc.deteqChance);
    return solve_std(d);
  }
  if (form == 1) {
    if ((rc = ZOV_buildCCPDirectModel(d))) return rc;
    return solve_proj(d);
  }
  return ZQERR_PARAMETER_OUT_OF_RANGE;
}
