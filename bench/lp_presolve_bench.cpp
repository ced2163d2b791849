// The simplex's own LP presolve on the netlib models: rows, columns and
// nonzeros before and after the presolve, and the time and iterations of
// ZQsplexOptimize with the presolve off and on, with the objective against
// the published optimum.
//
// Usage: lp_presolve_bench [model ...]   (default: every model of optima.tsv)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/netlib_data.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// The trailing slash matters: file names are appended directly.
const std::string kNetlib = std::string(TARVO_SHARED_DATA_DIR) + "/netlib/";

// The defaults describe a model that could not be loaded: rc -1 keeps it from counting as solved,
// and pm 0 reads as no presolve.
struct Run {
  int rc = -1, status = 0;
  double obj = 0, secs = 0, iters = 0;
  int pm = 0, pn = 0, pnz = 0;
};

// Each call reads the model afresh, so the run with presolve inherits nothing from the run without
// it.
Run solve(ZQenv *env, const std::string &name, bool presolve) {
  Run r;
  int err = 0;
  ZQmodel *md = ZQcreateModel(env, &err);
  if (!md || ZQreadMPSFile(md, (kNetlib + name + ".mps.gz").c_str(), 1) != 0) {
    if (md) ZQdeleteModel(&md);
    return r;
  }
  if (presolve) ZQsetModelIntParameter(md, ZQ_IPARAM_LP_PRELEVEL, 8192 | 254);
  // The clock starts after reading, so only the optimization is timed.
  const auto t0 = std::chrono::steady_clock::now();
  r.rc = ZQsplexOptimize(md, 1);
  r.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ZQgetInfo(md, ZQ_IINFO_MODEL_STATUS, &r.status);
  ZQgetInfo(md, ZQ_DINFO_POBJ, &r.obj);
  // Without a solution object the iteration count stays 0.
  if (md->sol) r.iters = md->sol->sim_iter;
  // The reduced sizes live in the model and must be copied out before it is deleted.
  r.pm = md->rs_red_dims[0];
  r.pn = md->rs_red_dims[1];
  r.pnz = md->rs_red_dims[2];
  ZQdeleteModel(&md);
  return r;
}

// The tolerance is relative to b, the reference, but never below 1e-6: b = 1000 allows 1e-3, b =
// 0.5 allows 1e-6. A NaN objective compares false and so fails.
bool close_to(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

}  // namespace

int main(int argc, char **argv) {
  const auto optima = tarvo_test::read_optima_file(kNetlib + "optima.tsv");
  std::vector<std::string> all;
  for (const auto &o : optima) all.push_back(o.first);
  std::vector<std::string> names(argv + 1, argv + argc);
  if (names.empty()) names = all;
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  if (!env) {
    std::fprintf(stderr, "cannot create an environment (%d)\n", err);
    return 1;
  }
  std::printf("%-10s %6s %6s %7s | %6s %6s %7s | %9s %7s %3s | %9s %7s %3s %s\n", "model", "m", "n",
              "nnz", "m'", "n'", "nnz'", "t_off", "it_off", "ok", "t_on", "it_on", "ok", "note");
  double toff = 0, ton = 0;
  int nok_off = 0, nok_on = 0, nreduced = 0, nrun = 0;
  for (const auto &name : names) {
    int e = 0;
    ZQmodel *md = ZQcreateModel(env, &e);
    if (!md) continue;
    // A model that cannot be read is skipped silently and is missing from nrun as well as from the
    // table.
    if (ZQreadMPSFile(md, (kNetlib + name + ".mps.gz").c_str(), 1) != 0) {
      ZQdeleteModel(&md);
      continue;
    }
    // This separate load supplies the original sizes, since solve returns only the reduced ones.
    const int m = md->ncons, n = md->nvars, nnz = md->nnz;
    ZQdeleteModel(&md);
    const Run off = solve(env, name, false);
    const Run on = solve(env, name, true);
    // A name absent from optima.tsv is still run and timed, but shows "n" in both columns for want
    // of a reference.
    const auto it = optima.find(name);
    const bool okoff = off.rc == 0 && it != optima.end() && close_to(off.obj, it->second);
    const bool okon = on.rc == 0 && it != optima.end() && close_to(on.obj, it->second);
    ++nrun;
    nok_off += okoff;
    nok_on += okon;
    // The bool adds 0 or 1; the same test decides the note at the end of the row.
    nreduced += on.pm > 0;
    toff += off.secs;
    ton += on.secs;
    std::printf("%-10s %6d %6d %7d | %6d %6d %7d | %9.3f %7.0f %3s | %9.3f %7.0f %3s %s\n",
                name.c_str(), m, n, nnz, on.pm, on.pn, on.pnz, off.secs, off.iters,
                okoff ? "y" : "n", on.secs, on.iters, okon ? "y" : "n",
                on.pm > 0 ? "" : "(presolve declined)");
    // One miss prints both runs, so the codes and objectives can be compared.
    if (!okoff || !okon)
      std::printf("%-10s off: rc %d status %d obj %.10g; on: rc %d status %d obj %.10g\n", "",
                  off.rc, off.status, off.obj, on.rc, on.status, on.obj);
    // Flushing shows each row as soon as its model is done, even through a pipe.
    std::fflush(stdout);
  }
  std::printf(
      "\n%d models, presolved %d; optimum reached: off %d, on %d; total time off %.2f s, "
      "on %.2f s\n",
      nrun, nreduced, nok_off, nok_on, toff, ton);
  ZQdeleteEnv(&env);
  // The exit code is 0 even when optima were missed; the counts above carry the result.
  return 0;
}
