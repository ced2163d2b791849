// Scoring of the tuner: a run record is compared with the instance's best
// record by the five criteria, the best record's status follows the best
// outcome seen, a first feasible result after infeasible ones resets the
// infeasible records (type-II recomputation), and the average row ranks the
// sets by mean time and mean relative gap over the instances.
#include "optimize/tuner.h"

namespace {

// Merges run records into best records, one criterion at a time, so that each criterion can name a
// different winning set. Status groups decide which records may compete, and the best record's own
// status decides how times are compared. The merge may rewrite other records of the same instance,
// so parallel callers must hold the critical section that zqtun_do_work takes. Averages go through
// the same merge once the tasks have ended.
bool feasible(int s) { return s == 1 || s == 2 || s == 5 || s == 7 || s == 8; }
bool infeasible(int s) { return s == 3 || s == 4 || s == 6; }
// The two groups above don't overlap and together cover 1 to 8, so a solved status is either
// feasible or infeasible.
bool solved(int s) { return s >= 1 && s <= 8; }

void improved(ZQenv *env, std::string *buf, int flag, const char *what, double v, int j) {
  ZQlogtun(env, buf, flag, "\nImproved %s found '%g', config:%d", what, v, j);
}

void type_two_reset(ZQenv *env, TunerResult &r, int i, int k, int P, int flag, std::string *buf,
                    const char *fmt) {
  // The message has to come first, because the initialisation wipes the status it reports. Status
  // 12 lies outside 1 to 8, so a reset record cannot win any criterion.
  ZQlogtun(env, buf, flag, fmt, r.config, r.status);
  zqtun_init_result(&r, i, k, 1, P);
  r.opterr = 2019;
  r.status = 12;
}

}  // namespace

// The slots of bestcfg are 0 objective, 1 time, 2 absolute gap, 3 relative gap and 4 bound. All
// comparisons are strict, so on a tie the earlier set stays, and merging the same record twice
// changes nothing.
void zqtun_update_best_result_stats(ZQenv *env, TunerResult *B, const TunerResult *R, int j, int v,
                                    std::string *buf) {
  const int flag = env->tuner->tuner_print_level >= v;
  if (B->obj > R->obj && feasible(R->status)) {
    B->obj = R->obj, B->bestcfg[0] = j;
    improved(env, buf, flag, "obj", R->obj, j);
  }
  bool better_time = false;
  // Times compete only within the same kind of outcome. If the best is feasible at 12 s, an
  // infeasible run of 3 s doesn't replace it. While the best has no solved status, any solved run
  // may take the time. This reads the old best status, so the status update must stay at the end.
  if (feasible(B->status)) {
    better_time = R->cputime < B->cputime && feasible(R->status);
  } else if (infeasible(B->status)) {
    better_time = R->cputime < B->cputime && infeasible(R->status);
    if (!better_time) ZQlogtun(env, buf, flag, "\nWarning: unexpected state, config:%d", j);
  } else {
    better_time = R->cputime < B->cputime && solved(R->status);
  }
  if (better_time) {
    B->cputime = R->cputime, B->bestcfg[1] = j;
    improved(env, buf, flag, "cputime", R->cputime, j);
  }
  if (R->absgap < B->absgap && feasible(R->status)) {
    B->absgap = R->absgap, B->bestcfg[2] = j;
    improved(env, buf, flag, "absgap", R->absgap, j);
  }
  if (R->relgap < B->relgap && feasible(R->status)) {
    B->relgap = R->relgap, B->bestcfg[3] = j;
    improved(env, buf, flag, "relgap", R->relgap, j);
  }
  // In a minimisation the bound lies below the optimum, so the larger one is tighter.
  if (R->bestbound > B->bestbound && solved(R->status)) {
    B->bestbound = R->bestbound, B->bestcfg[4] = j;
    improved(env, buf, flag, "bound", R->bestbound, j);
  }
  if (!solved(R->status)) return;
  const int rs = R->status;
  // Statuses 1, 2 and 8 always replace the best status, 5 and 7 only when it isn't feasible, and
  // the infeasible ones only when nothing was solved. A best of 5 followed by 1 becomes 1, and a
  // later 5 leaves it at 1.
  const bool replace = rs == 1 || rs == 2 || rs == 8 || ((rs == 5 || rs == 7) && !feasible(B->status)) ||
                       (infeasible(rs) && !solved(B->status));
  if (!replace) return;
  B->status = rs;
  // Once the error code is 0 it stays 0. A nonzero code is taken over only in place of the "not
  // run" mark.
  if (B->opterr != 0 && (R->opterr == 0 || B->opterr == TUN_NOT_RUN)) B->opterr = R->opterr;
}

void zqtun_update_best_result(ZQenv *env, TunerResult *B, const TunerResult *R, int j, int v,
                              std::string *buf) {
  TunerData *t = env->tuner;
  const int P = t->tuner_options.max_parsets;
  const int flag = t->tuner_print_level >= v;
  ZQlogtun(env, buf, flag, "\nUpdating the best results with config[%d] ..", j);
  if (j != R->config) ZQlogtun(env, buf, flag, "\nWarning: inconsistent config, [%d] ~ xxx[%d]", j, R->config);
  // A feasible result shows that the earlier infeasible verdicts for this instance cannot stand.
  // The range check protects the row lookup below.
  if (infeasible(B->status) && feasible(R->status) && B->instance >= 0 &&
      B->instance < static_cast<int>(t->results.size())) {
    const int i = B->instance;
    std::vector<TunerResult> &row = t->results[static_cast<size_t>(i)];
    int named[6];
    // The winners are saved before B is initialised again, which would lose them. Slot 5 adds
    // configuration 0, and the range check in the loop skips entries that name no set.
    for (int q = 0; q < 5; ++q) named[q] = B->bestcfg[q];
    named[5] = 0;
    for (int k : named)
      if (k >= 0 && k <= P && infeasible(row[static_cast<size_t>(k)].status))
        type_two_reset(env, row[static_cast<size_t>(k)], i, k, P, flag, buf,
                       "\nWarning: Resetting previously saved best config[%d].status:%d (type-II).");
    zqtun_init_result(B, i, P + 1, 1, P);
    // R goes in first, so B is feasible before the row is replayed and the times are compared on
    // feasible terms.
    zqtun_update_best_result_stats(env, B, R, j, v, buf);
    // Resets the infeasible records that are left and merges the others again, because
    // initialising B dropped what they had contributed.
    for (int k = 0; k <= P; ++k) {
      TunerResult &rk = row[static_cast<size_t>(k)];
      if (infeasible(rk.status))
        type_two_reset(env, rk, i, k, P, flag, buf,
                       "\nWarning: Downgrading for previously saved config[%d].status:%d (type-II).");
      if (rk.status != TUN_NOT_RUN) zqtun_update_best_result_stats(env, B, &rk, k, v, buf);
    }
  }
  zqtun_update_best_result_stats(env, B, R, j, v, buf);
}

void tun_average_row(ZQenv *env) {
  TunerData *t = env->tuner;
  const int P = t->tuner_options.max_parsets;
  const int I = static_cast<int>(t->instances.size());
  std::vector<TunerResult> &avg = t->results[static_cast<size_t>(I)];
  // The best average starts empty, so calling this again rebuilds the row from the instance
  // records.
  zqtun_init_result(&avg[static_cast<size_t>(P) + 1], I, P + 1, 1, P);
  int loaded = 0;
  for (int i = 0; i < I; ++i) loaded += t->instance_models[static_cast<size_t>(i)] != nullptr;
  for (int j = 0; j <= P; ++j) {
    TunerResult &a = avg[static_cast<size_t>(j)];
    zqtun_init_result(&a, I, j, 1, P);
    // A set is averaged only when it ran on every loaded instance: a set that
    // never ran keeps its "not run" record and can never rank best.
    double cpu = 0, rel = 0;
    int ran = 0;
    for (int i = 0; i < I; ++i) {
      if (!t->instance_models[static_cast<size_t>(i)]) continue;
      const TunerResult &r = t->results[static_cast<size_t>(i)][static_cast<size_t>(j)];
      if (r.status == TUN_NOT_RUN) continue;
      cpu += r.cputime, rel += r.relgap, ++ran;
    }
    if (loaded == 0 || ran < loaded) continue;
    // These three values carry no average; they sit at the worst end for a minimisation.
    a.obj = 1e30, a.bestbound = -1e30, a.absgap = 1e30;
    // Times of 2 and 4 s with gaps of 0 and 0.1 give means of 3 s and 0.05.
    a.cputime = cpu / loaded, a.relgap = rel / loaded;
    // Status 1 counts as feasible, which the merge requires before time or gap can win.
    a.status = 1, a.opterr = 0;
    zqtun_update_best_result(env, &avg[static_cast<size_t>(P) + 1], &a, j, 3, nullptr);
  }
}
