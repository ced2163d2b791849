// The tuner's parameter pool: the static values of the zstatic groups
// spread over the sets (set j takes group (j mod G) + 1), the random draws
// of the dynamic values by each parameter's kind, and the hash that
// identifies a set by its values.
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/byte_hash.h"
#include "foundation/random_generators.h"
#include "optimize/tuner.h"

namespace {

PamItem *set_item_by_name(PamItem *set, int K, const char *name) {
  for (int k = 0; k < K; ++k)
    if (strcasecmp(set[k].xxx_szid, name) == 0) return &set[k];
  return nullptr;
}

int set_value(PamItem *set, int K, const PamItem &it, double v) {
  return it.xxx_type == ENV_INT_TYPE ? ZQI_SetIntPar(set, K, it.xxx_id, static_cast<int>(v))
                                     : ZQI_SetDouPar(set, K, it.xxx_id, v);
}

// One value of a parameter by its kind (the bit-mask kind is handled apart).
double draw_value(const PamItem &it, RG *rg) {
  constexpr double eps = 2.220446049250313e-16;
  if (it.xxx_class & TUN_CLASS_LOG) {
    const double ls = std::log(it.xxx_step);
    const int lo = static_cast<int>(std::floor(std::log(it.xxx_min + eps) / ls));
    const int hi = static_cast<int>(std::floor(std::log(it.xxx_max + eps) / ls));
    const double v = std::pow(it.xxx_step, ZQgetInt32RV(rg, lo, hi));
    return it.xxx_type == ENV_INT_TYPE ? std::trunc(v) : v;
  }
  if (it.xxx_type == ENV_INT_TYPE) {
    if (it.xxx_max < 2147483647.0)
      return ZQgetInt32RV(rg, static_cast<int>(it.xxx_min), static_cast<int>(it.xxx_max));
    const int m = ZQgetInt32RV(rg, 1, 10);
    const double u = ZQgetDoubleRV(rg);
    return static_cast<int>(u > 0.5 ? it.xxx_dfl + m * it.xxx_step : it.xxx_dfl - m * it.xxx_step);
  }
  if (it.xxx_max < 1e30) return it.xxx_min + (it.xxx_max - it.xxx_min) * ZQgetDoubleRV(rg);
  return it.xxx_dfl + ZQgetInt32RV(rg, 1, 10) * it.xxx_step;
}

}  // namespace

int zqtun_load_zstatic(ZQenv *env) {
  TunerData *t = env->tuner;
  const int P = t->tuner_options.max_parsets, K = t->nparxxx;
  const int G = static_cast<int>(t->zstatic.size());
  if (G == 0) return 0;
  const int c = P / G;
  const int lvl2 = t->tuner_print_level >= 2;
  int last = 0;
  for (auto &g : t->zstatic) {
    char *end = nullptr;
    const long gi = std::strtol(g.first.c_str(), &end, 10);
    if (*end || gi < 1 || gi > G) {
      ZQlogtun(env, nullptr, 1, "\nWarning: zstatic group '%s' is not one of 1..%d", g.first.c_str(), G);
      return ZQERR_INTERNAL_ERROR;
    }
    ZQlogtun(env, nullptr, lvl2, "\nLoading zstatic for group %s", g.first.c_str());
    ZQlogtun(env, nullptr, lvl2, "\n  +-- parset[%d][%d]", static_cast<int>(gi - 1), 0);
    for (int i = 0; i < c; ++i) {
      const int s = static_cast<int>(gi - 1) + G * i;
      if (i > 0) ZQlogtun(env, nullptr, lvl2, "\n  +-- parset[%d][%d]", s, i);
      for (auto &e : g.second) {
        PamItem *it = set_item_by_name(t->parsets[static_cast<size_t>(s)], K, e.first.c_str());
        if (!it) {
          ZQlogtun(env, nullptr, lvl2, "\n%32s not found", e.first.c_str());
          last = ZQERR_INVALID_PARAMETER_ID;
          continue;
        }
        last = 0;
        ZQlogtun(env, nullptr, lvl2, "\n    +-- %s %s", e.first.c_str(), e.second.c_str());
        const double v = it->xxx_type == ENV_INT_TYPE ? std::atoi(e.second.c_str()) : std::atof(e.second.c_str());
        if (set_value(t->parsets[static_cast<size_t>(s)], K, *it, v)) {
          ZQlogtun(env, nullptr, 1, "\nWarning: static value %s of %s is out of range", e.second.c_str(),
                   e.first.c_str());
          return ZQERR_INTERNAL_ERROR;
        }
      }
    }
  }
  return last;
}

int zqtun_randz_parset(TunerData *t, PamItem *set, int K, RG *rg) {
  if (!set || !rg) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQenv *env = zqrg_get_envptr(rg);
  for (int k = 0; k < K; ++k) {
    PamItem &it = set[k];
    if (it.xxx_class & TUN_CLASS_STATIC) continue;
    if (it.xxx_class & TUN_CLASS_BITMASK) {
      const int r = ZQgetInt32RV(rg, 1, 31);
      set_value(set, K, it, static_cast<double>(static_cast<int>(it.xxx_dfl) ^ r));
      continue;
    }
    if (!(it.xxx_step > 0)) continue;  // no rule draws without a positive step
    int passes = 0;
    do {
      ++passes;
    } while (set_value(set, K, it, draw_value(it, rg)) != 0 && passes < 1000);
    if (passes > 1 && env)
      ZQlogtun(env, nullptr, t->tuner_print_level > 0,
               "\nWarning: %s required %d passes searching for a new random value", it.xxx_szid, passes);
  }
  return 0;
}

uint64_t zqtun_get_hashval(const PamItem *set, int K, double *row) {
  for (int k = 0; k < K; ++k) row[k] = set[k].xxx_val;
  return zqi_hash64(row, sizeof(double) * static_cast<size_t>(K));
}
