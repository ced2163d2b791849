// Results of the last tuner run: single values by name, the result tables
// of every instance and of the averages, the result lines the run writes
// while it works, and the best set of a record exported as a parameter file
// that the environment's parameter reader loads.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "env/env.h"
#include "optimize/tuner.h"

namespace {

const char *const kHeaderFmt = "\n%-12s %4s %7s %6s %13s %13s %10s %10s %10s %10s";

bool has_results(const TunerData *t) { return t && t->nparxxx != 0; }

}  // namespace

void zqtun_disp_result(ZQenv *env, const TunerResult *r, int criterion, const char *label,
                       std::string *buf) {
  const int flag = env->tuner->tuner_print_level > 0;
  if (!label) label = ">";
  if (label[0] == 'C') {
    char last[64];
    std::snprintf(last, sizeof last, "%s(%d)", "bestcfg", criterion);
    ZQlogtun(env, buf, flag, kHeaderFmt, "config", "Inst", "status", "opterr", "obj", "bound",
             "gap", "rgap", "cputime", last);
  }
  const int c = criterion >= 0 && criterion < 5 ? criterion : 0;
  const int cfg = r->bestcfg[c] == TUN_CFG_NOT_SET ? r->config : r->bestcfg[c];
  ZQlogtun(env, buf, flag, "\n%-12s %4d %7d %6d %13g %13g %10.2e %10.2e %10.2f %10d", label,
           r->instance, r->status, r->opterr, r->obj, r->bestbound, r->absgap, r->relgap,
           r->cputime, cfg);
}

void zqtun_disp_result2(ZQenv *env, const TunerResult *best, const TunerResult *r, int criterion,
                        const char *label, std::string *buf) {
  const int flag = env->tuner->tuner_print_level > 0;
  char last[64];
  std::snprintf(last, sizeof last, "%s(%d)", "bestcfg", criterion);
  ZQlogtun(env, buf, flag, kHeaderFmt, "config", "Inst", "status", "opterr", "obj", "bound", "gap",
           "rgap", "cputime", last);
  const int c = criterion >= 0 && criterion < 5 ? criterion : 0;
  const int cfg = best->bestcfg[c] == TUN_CFG_NOT_SET ? best->config : best->bestcfg[c];
  ZQlogtun(env, buf, flag, "\n%-12s %4d %7d %6d %13g %13g %10.2e %10.2e %10.2f %10d",
           label ? label : ">", best->instance, r->status, r->opterr, r->obj, r->bestbound,
           r->absgap, r->relgap, r->cputime, cfg);
}

int zqtun_disp_parsets(ZQenv *env, const PamItem *set, int count, const char *label,
                       std::string *buf) {
  const int lvl = env->tuner->tuner_print_level;
  ZQlogtun(env, buf, lvl > 0, "\n%s:\n", label ? label : "Parameter set:");
  for (int k = 0; k < count; ++k) {
    const PamItem &it = set[k];
    if (!(it.xxx_step >= 0) || !(it.xxx_class & TUN_CLASS_TUNED)) continue;
    if (it.xxx_type == ENV_INT_TYPE) {
      ZQlogtun(env, buf, lvl > 0, "\n%32s = %15d ", it.xxx_szid, static_cast<int>(it.xxx_val));
      ZQlogtun(env, buf, lvl > 1, "in [%15d, %15d] %15d ", static_cast<int>(it.xxx_min),
               static_cast<int>(it.xxx_max), static_cast<int>(it.xxx_step));
    } else {
      ZQlogtun(env, buf, lvl > 0, "\n%32s = %15g ", it.xxx_szid, it.xxx_val);
      ZQlogtun(env, buf, lvl > 1, "in [%15g, %15g] %15g ", it.xxx_min, it.xxx_max, it.xxx_step);
    }
  }
  ZQlogtun(env, buf, lvl > 0, "\n");
  return 0;
}

extern "C" ZQ_API int ZQgetTunerResult(ZQenv *env, const char *name, int instance, int config,
                                       double *value) {
  if (!env || !value || !name) return ZQERR_ILLEGAL_NULL_POINTER;
  TunerData *t = env->tuner;
  if (!has_results(t) || t->results.empty()) return ZQERR_TUNER_NOT_SETUP;
  const int P = t->tuner_options.max_parsets;
  const int I = static_cast<int>(t->results.size()) - 1;
  if (config < 0 || config > P) config = P + 1;
  const int k = std::abs(t->tuner_options.criterion) % 5;
  if (instance >= 0 && instance < I) {
    const TunerResult &r = t->results[static_cast<size_t>(instance)][static_cast<size_t>(config)];
    const struct {
      const char *n;
      double v;
    } table[] = {{"obj", r.obj},
                 {"absgap", r.absgap},
                 {"relgap", r.relgap},
                 {"cputime", r.cputime},
                 {"bestbound", r.bestbound},
                 {"bestcfg", double(r.bestcfg[k])},
                 {"status", double(r.status)},
                 {"opterr", double(r.opterr)}};
    for (auto &e : table)
      if (strcasecmp(name, e.n) == 0) return (*value = e.v), 0;
    return ZQERR_INFO_NOT_AVAILABLE;
  }
  *value = 1e30;
  const TunerResult &a = t->results[static_cast<size_t>(I)][static_cast<size_t>(config)];
  const int several = I > 1 ? ZQERR_INFO_NOT_AVAILABLE : 0;
  if (strcasecmp(name, "obj") == 0) return (*value = a.obj), several;
  if (strcasecmp(name, "absgap") == 0) return (*value = a.absgap), several;
  if (strcasecmp(name, "bestbound") == 0) return (*value = a.bestbound), several;
  if (strcasecmp(name, "relgap") == 0) return (*value = a.relgap), 0;
  if (strcasecmp(name, "cputime") == 0) return (*value = a.cputime), 0;
  if (strcasecmp(name, "bestcfg") == 0)
    return (*value = a.bestcfg[instance == -1 ? 1 : (instance == -3 ? 3 : k)]), 0;
  if (strcasecmp(name, "status") == 0) return (*value = a.status), 0;
  if (strcasecmp(name, "opterr") == 0) return (*value = a.opterr), 0;
  return ZQERR_INFO_NOT_AVAILABLE;
}

namespace {

int result_line(ZQenv *env, const char *ver, const char *inst_text, int inst, int query) {
  const char *names[] = {"status", "opterr", "obj",     "bestbound",
                         "absgap", "relgap", "cputime", "bestcfg"};
  double v[8];
  int rc = 0;
  for (int k = 0; k < 8; ++k) rc = ZQgetTunerResult(env, names[k], query, -1, &v[k]);
  const int flag = env->tuner->tuner_print_level >= 0;
  if (inst_text)
    ZQlogtun(env, nullptr, flag, "\n%-12s %4s %7g %6g %13g %13g %10.2e %10.2e %10.2f %10g", ver,
             inst_text, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  else
    ZQlogtun(env, nullptr, flag, "\n%-12s %4d %7g %6g %13g %13g %10.2e %10.2e %10.2f %10g", ver,
             inst, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  return rc;
}

}  // namespace

extern "C" ZQ_API int ZQdisplayTunerResults(ZQenv *env) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  TunerData *t = env->tuner;
  if (!has_results(t) || t->results.empty()) return ZQERR_TUNER_NOT_SETUP;
  int ma = 0, mi = 0, re = 0;
  env_get_int_param(env, ZQ_IPARAM_VER_MAJOR, &ma);
  env_get_int_param(env, ZQ_IPARAM_VER_MINOR, &mi);
  env_get_int_param(env, ZQ_IPARAM_VER_REVISION, &re);
  char ver[64];
  std::snprintf(ver, sizeof ver, "%d.%d.%d", ma, mi, re);
  std::fflush(stdout);
  const int flag = t->tuner_print_level >= 0;
  auto header = [&] {
    ZQlogtun(env, nullptr, flag, kHeaderFmt, "Ver", "Inst", "status", "opterr", "obj", "bound",
             "gap", "rgap", "cputime", "bestcfg");
  };
  ZQlogtun(env, nullptr, flag, "\n\nTuner results for each instance:");
  header();
  const int I = static_cast<int>(t->results.size()) - 1, P = t->tuner_options.max_parsets;
  int rc = 0;
  for (int i = 0; i < I; ++i)
    if (t->results[static_cast<size_t>(i)][static_cast<size_t>(P) + 1].status != TUN_NOT_RUN)
      rc = result_line(env, ver, nullptr, i, i);
  const char *titles[] = {"\nTuner results w.r.t average 'cputime' over all instances:",
                          "\nTuner results w.r.t average 'relgap' over all instances:"};
  for (int q = 0; q < 2; ++q) {
    if (q == 0) ZQlogtun(env, nullptr, flag, "\n");
    ZQlogtun(env, nullptr, flag, "%s", titles[q]);
    header();
    rc = result_line(env, ver, "Avg", 0, q == 0 ? -1 : -3);
    ZQlogtun(env, nullptr, flag, "\n");
  }
  std::fflush(stdout);
  return rc == ZQERR_INFO_NOT_AVAILABLE ? 0 : rc;
}

extern "C" ZQ_API int ZQwriteTunerParameters(ZQenv *env, const char *file, int instance,
                                             int criterion) {
  if (!env || !file) return ZQERR_ILLEGAL_NULL_POINTER;
  TunerData *t = env->tuner;
  if (!has_results(t) || t->results.empty()) return ZQERR_TUNER_NOT_SETUP;
  const int I = static_cast<int>(t->results.size()) - 1, P = t->tuner_options.max_parsets;
  if (instance >= I || (criterion < 0 && criterion != -1 && criterion != -3))
    return ZQERR_INDEX_OUT_OF_RANGE;
  if (criterion > 4) return ZQERR_INDEX_OUT_OF_RANGE;
  const TunerResult &r =
      t->results[static_cast<size_t>(instance < 0 ? I : instance)][static_cast<size_t>(P) + 1];
  const int c = criterion < 0 ? std::abs(t->tuner_options.criterion) % 5 : criterion;
  const int k = r.bestcfg[c];
  if (k < 0 || k > P) {
    ZQlogtun(env, nullptr, t->tuner_print_level > 0,
             "\nWarning: best config is not available, kConfig:%d", k);
    return 0;
  }
  FILE *fp = std::fopen(file, "w");
  if (!fp) return ZQERR_CANNOT_OPEN_FILE;
  std::fprintf(fp, "!!!!!!!!!!!!!!!!!!!!!!\n!Parameter file\n");
  std::fprintf(fp, "!Generated by TARVO tuner tool, version %d.%d.%d\n", 14, 0, 149);
  std::fprintf(fp, "!!!!!!!!!!!!!!!!!!!!!!\n");
  const PamItem *set = t->parsets[static_cast<size_t>(k)];
  for (int q = 0; q < t->nparxxx; ++q) {
    const PamItem &it = set[q];
    if (it.xxx_type == ENV_INT_TYPE)
      std::fprintf(fp, "\n%-32s = %15d ", it.xxx_szid, static_cast<int>(it.xxx_val));
    else
      std::fprintf(fp, "\n%-32s = %15g ", it.xxx_szid, it.xxx_val);
  }
  std::fclose(fp);
  ZQlogtun(env, nullptr, t->tuner_print_level > 0, "\nParameter config[%d] is exported as '%s'", k,
           file);
  return 0;
}
