// Random small integer programs through the public MIP entry against
// brute-force enumeration, under the settings that let the bound tightening
// act alone or with the rest of the search: the optimum must match, an
// infeasible model must be called infeasible, and the row types and bounds
// must come back as loaded. The models have signed general-integer boxes,
// fractional right-hand sides and an objective on a grid of 0.5, the shapes
// on which reduced-cost and dual reasoning over integral rows goes wrong.
//
// The suite runs a few hundred models per setting. A longer hunt runs the
// same check over more models: TARVO_TIGHT_HUNT_SEED and
// TARVO_TIGHT_HUNT_MODELS change the first seed and the model count, and
// TARVO_TIGHT_HUNT_TREE_LEVEL replaces the settings by that tree level with
// cuts and heuristics off, with the MIP presolve on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/hunt_env.h"
#include "tight_fixture.h"

namespace tarvo_test {
namespace {

DenseMip hunt_model(std::mt19937 &gen) {
  std::uniform_int_distribution<int> ncol(5, 9), nrow(2, 4), coef(-4, 7), cost(-6, 6);
  const int n = ncol(gen), m = nrow(gen);
  std::vector<DenseRow> rows;
  for (int i = 0; i < m; ++i) {
    DenseRow r;
    double act = 0;
    for (int j = 0; j < n; ++j) {
      r.coef.push_back(gen() % 3 == 0 ? 0.0 : coef(gen));
      act += std::fabs(r.coef.back());
    }
    const int kind = static_cast<int>(gen() % 5);
    r.sense = kind <= 1 ? 'L' : (kind <= 3 ? 'G' : 'E');
    const double frac = (gen() % 4) * 0.25;  // 0, 0.25, 0.5 or 0.75
    r.rhs = std::floor(act * 0.35) + frac;
    if (r.sense == 'G') r.rhs = -std::floor(act * 0.2) - frac;
    if (r.sense == 'E') r.rhs = std::floor(act * 0.1);
    rows.push_back(r);
  }
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(cost(gen) + (gen() % 2 ? 0.5 : 0.0));
  DenseMip d = make_dense_mip(n, 0, 1, rows, c, gen() % 2 ? 1 : -1);
  // A few general integers, one of them with a negative lower bound.
  for (int j = 0; j < n && j < 3; ++j) d.ub[j] = 1 + static_cast<double>(gen() % 3);
  if (gen() % 2) d.lb[2] = -static_cast<double>(1 + gen() % 2);
  return d;
}

// A row of single-row binaries: unit coefficients of one sign and one more
// binary y with coefficient K (switch rows) or with the same unit (set and
// cover rows), as an L, G or E row; y also sits in a second row over three
// more binaries. The single-row columns are what the dual comparisons act on.
DenseMip single_row_model(std::mt19937 &gen) {
  const int nq = 2 + static_cast<int>(gen() % 4), n = nq + 4;
  const bool set_row = gen() % 2;
  const int sg = gen() % 2 ? 1 : -1;
  DenseRow a{std::vector<double>(n, 0.0), 'L', 0.0};
  for (int q = 0; q < nq; ++q) a.coef[q] = sg;
  a.coef[nq] = set_row ? sg : (gen() % 2 ? 1 : -1) * (2.0 + gen() % 3);
  const int kind = static_cast<int>(gen() % 3);
  a.sense = kind == 0 ? 'L' : (kind == 1 ? 'G' : 'E');
  a.rhs = set_row ? sg * (1.0 + gen() % 2) : static_cast<double>(gen() % 5) - 2;
  DenseRow b{std::vector<double>(n, 0.0), 'L', static_cast<double>(gen() % 4)};
  for (int j = nq + 1; j < n; ++j) b.coef[j] = static_cast<double>(gen() % 7) - 3;
  b.coef[nq] = static_cast<double>(gen() % 5) - 2;
  std::vector<double> c;
  for (int j = 0; j < n; ++j) c.push_back(static_cast<double>(gen() % 13) - 6);
  return make_dense_mip(n, 0, 1, {a, b}, c, gen() % 2 ? 1 : -1);
}

// The model as text, so a failure can be turned into a fixture.
std::string describe(const DenseMip &d) {
  std::string out = d.objsense > 0 ? "  min" : "  max";
  char buf[64];
  for (int j = 0; j < d.n; ++j) {
    std::snprintf(buf, sizeof buf, " %+gx%d", d.cost[j], j);
    out += buf;
  }
  for (int i = 0; i < d.m; ++i) {
    out += "\n  ";
    for (int j = 0; j < d.n; ++j)
      if (d.at(i, j) != 0.0) {
        std::snprintf(buf, sizeof buf, " %+gx%d", d.at(i, j), j);
        out += buf;
      }
    std::snprintf(buf, sizeof buf, " %c %g", d.sense[i], d.rhs[i]);
    out += buf;
  }
  out += "\n  bounds";
  for (int j = 0; j < d.n; ++j) {
    std::snprintf(buf, sizeof buf, " [%g,%g]", d.lb[j], d.ub[j]);
    out += buf;
  }
  return out;
}

struct HuntSetting {
  const char *name;
  int prelevel;    // ZQ_IPARAM_MIP_PRELEVEL, -1 default
  int tree_level;  // ZQ_IPARAM_MIP_PRELEVEL_TREE, -1 default
  bool plain;      // cuts and heuristics off
};

class TightHunt : public EnvModelTest {
 protected:
  // Runs count models from seed under s; returns the descriptions of the
  // wrong answers.
  std::vector<std::string> hunt(const HuntSetting &s, unsigned seed, int count,
                                DenseMip (*make)(std::mt19937 &) = hunt_model) {
    std::vector<std::string> wrong;
    std::mt19937 gen(seed);
    for (int t = 0; t < count; ++t) {
      const DenseMip d = make(gen);
      const auto opt = oracle_optimum(d);
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      if (load_dense_mip(model_, d) != 0) {
        wrong.push_back("model " + std::to_string(t) + ": load failed");
        continue;
      }
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
      if (s.prelevel >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, s.prelevel);
      if (s.tree_level >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, s.tree_level);
      if (s.plain)
        for (int id : {ZQ_IPARAM_MIP_CUTLEVEL_TOP, ZQ_IPARAM_MIP_CUTLEVEL_TREE, ZQ_IPARAM_MIP_HEULEVEL})
          ZQsetModelIntParameter(model_, id, 0);
      const std::string types(model_->contype, model_->contype + model_->ncons);
      const std::vector<double> lb(model_->lb, model_->lb + d.n), ub(model_->ub, model_->ub + d.n);
      const std::vector<double> rhs(model_->rhs, model_->rhs + d.m);
      int status = -1;
      double obj = 0;
      rc = ZQsolveMIP(model_, &status);
      ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
      char line[160];
      if (rc != 0 || (opt ? status != ZQ_STATUS_OPTIMAL || std::fabs(obj - *opt) > 1e-6
                          : status != ZQ_STATUS_INFEASIBLE)) {
        std::snprintf(line, sizeof line, "model %d: rc %d status %d obj %.6g, enumeration %s", t,
                      rc, status, obj, opt ? std::to_string(*opt).c_str() : "infeasible");
        wrong.push_back(line + ("\n" + describe(d)));
      } else if (types != std::string(model_->contype, model_->contype + model_->ncons) ||
                 lb != std::vector<double>(model_->lb, model_->lb + d.n) ||
                 ub != std::vector<double>(model_->ub, model_->ub + d.n) ||
                 rhs != std::vector<double>(model_->rhs, model_->rhs + d.m)) {
        wrong.push_back("model " + std::to_string(t) +
                        ": row types, right-hand sides or bounds not as loaded\n" + describe(d));
      }
    }
    return wrong;
  }
};

TEST_F(TightHunt, RandomModelsKeepTheirOptimaUnderEachTighteningSetting) {
  const HuntSetting settings[] = {
      {"defaults", -1, -1, false},
      {"no presolve, cuts, heuristics; full tree level", 0, 686, true},
      {"no cuts, heuristics; dual reductions alone", -1, 32, true},
      {"no presolve, cuts, heuristics; no tree tightening", 0, 0, true},
  };
  const int level = env_int("TARVO_TIGHT_HUNT_TREE_LEVEL", -1);
  const HuntSetting one_level[] = {{"tree level, presolve on", -1, level, true},
                                   {"tree level, presolve off", 0, level, true}};
  const unsigned seed = static_cast<unsigned>(env_int("TARVO_TIGHT_HUNT_SEED", 5));
  const int count = env_int("TARVO_TIGHT_HUNT_MODELS", 400);
  for (const HuntSetting &s : level >= 0 ? std::vector<HuntSetting>(one_level, one_level + 2)
                                         : std::vector<HuntSetting>(settings, settings + 4)) {
    SCOPED_TRACE(s.name);
    const std::vector<std::string> wrong = hunt(s, seed, count);
    std::string all;
    for (const std::string &w : wrong) all += w + "\n";
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << count << " wrong:\n" << all;
  }
}

TEST_F(TightHunt, SingleRowColumnsOfSetAndSwitchRowsKeepTheirOptima) {
  const HuntSetting settings[] = {
      {"dual reductions alone, presolve on", -1, 32, true},
      {"dual reductions alone, presolve off", 0, 32, true},
      {"full tree level, presolve on", -1, 686, true},
  };
  const unsigned seed = static_cast<unsigned>(env_int("TARVO_TIGHT_HUNT_SEED", 2));
  const int count = env_int("TARVO_TIGHT_HUNT_MODELS", 400);
  for (const HuntSetting &s : settings) {
    SCOPED_TRACE(s.name);
    const std::vector<std::string> wrong = hunt(s, seed, count, single_row_model);
    std::string all;
    for (const std::string &w : wrong) all += w + "\n";
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << count << " wrong:\n" << all;
  }
}

}  // namespace
}  // namespace tarvo_test
