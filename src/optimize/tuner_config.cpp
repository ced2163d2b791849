// Configuration of the environment's parameter tuner: the instance list,
// the dynamic parameters, the static groups and the options, the marks on
// the environment's parameter items that the run relies on, and the
// built-in sample configuration.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "env/param_items.h"
#include "foundation/random_generators.h"
#include "optimize/tuner.h"

namespace {

const char *const kNumericOptions[] = {"max_parsets", "time_limit", "nthreads",
                                       "ntrials",     "criterion",  "seed"};
const char *const kTextOptions[] = {"xdll", "wparbase", "tracelog", "outputlog"};

int numeric_option_index(const char *name) {
  for (int k = 0; k < 6; ++k)
    if (strcasecmp(name, kNumericOptions[k]) == 0) return k;
  return -1;
}

char *text_option_field(TunerData *t, const char *name) {
  char *fields[] = {t->xdll, t->wparbase, t->tracelog, t->outputlog};
  for (int k = 0; k < 4; ++k)
    if (strcasecmp(name, kTextOptions[k]) == 0) return fields[k];
  return nullptr;
}

std::string fmt_g(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

PamItem *item_by_id(ZQenv *env, int id) {
  int code = 0;
  return gss_getitem_by_id(env->AllPamItems, static_cast<int>(env->nPamItems), id, &code);
}

// Marks one configured parameter; static marks only on a first marking.
void mark_item(PamItem *it, bool is_static) {
  const bool first = !(it->xxx_class & TUN_CLASS_MARKED);
  it->xxx_class |= TUN_CLASS_TUNED;
  if (first) it->xxx_class |= TUN_CLASS_MARKED | (is_static ? TUN_CLASS_STATIC : 0);
}

const char kSample[] = R"({
  "instances": [
    "$TARVOAPI_HOME/samples/data/bm23.mps.gz",
    "$TARVOAPI_HOME/samples/data/p0033.mps.gz",
    "$TARVOAPI_HOME/samples/data/p0201.mps.gz",
    "$TARVOAPI_HOME/samples/data/p0282.mps.gz"
  ],
  "zdynamic": [
    "ZQ_IPARAM_LP_SCALE",
    "ZQ_IPARAM_MIP_PRELEVEL",
    "ZQ_IPARAM_MIP_BRANCHDIR",
    "ZQ_IPARAM_MIP_BRANCHRULE",
    "ZQ_IPARAM_MIP_FP_MODE",
    "ZQ_IPARAM_MIP_STRONGBRANCHLEVEL",
    "ZQ_IPARAM_MIP_CUTLEVEL_TOP",
    "ZQ_IPARAM_MIP_NODESELRULE"
  ],
  "zstatic": {
    "1": {
      "ZQ_DPARAM_SOLVER_FEASTOL": 1e-6,
      "ZQ_DPARAM_MIP_RELINTTOL": 1e-5,
      "ZQ_DPARAM_SOLVER_OPTTOL": 1e-6
    },
    "2": {
      "ZQ_DPARAM_SOLVER_FEASTOL": 1e-5,
      "ZQ_DPARAM_MIP_RELINTTOL": 1e-4,
      "ZQ_DPARAM_SOLVER_OPTTOL": 1e-5
    },
    "3": {
      "ZQ_DPARAM_SOLVER_FEASTOL": 1e-4,
      "ZQ_DPARAM_MIP_RELINTTOL": 1e-3,
      "ZQ_DPARAM_SOLVER_OPTTOL": 1e-4
    }
  },
  "options": {
    "nthreads": 1,
    "criterion": 1,
    "seed": 1032,
    "ntrials": 1,
    "time_limit": 100,
    "print_level": 1,
    "max_parsets": 12,
    "wparbase": "tuned",
    "tracelog": "trace.csv",
    "xdll": "*",
    "outputlog": "output.log",
    "__commment": "*"
  }
}
)";

void print_static_groups(ZQenv *env, TunerData *t, int c, int *last) {
  for (auto &g : t->zstatic) {
    ZQlogtun(env, nullptr, c >= 1, "\n  + %s", g.first.c_str());
    for (auto &e : g.second) {
      PamItem *it = tun_item_by_name(env, e.first.c_str());
      if (!it) {
        ZQlogtun(env, nullptr, c >= 1, "\n%32s not found", e.first.c_str());
        *last = ZQERR_INVALID_PARAMETER_ID;
        continue;
      }
      *last = 0;
      ZQlogtun(env, nullptr, c >= 1, "\n    +-- %s %s", e.first.c_str(), e.second.c_str());
      mark_item(it, true);
    }
  }
}

}  // namespace

TunerData *tun_data(ZQenv *env) {
  if (!env->tuner) env->tuner = new TunerData();
  return env->tuner;
}

PamItem *tun_item_by_name(ZQenv *env, const char *name) {
  for (PamItem *p = env->AllPamItems; p && p->xxx_szid; ++p)
    if (strcasecmp(p->xxx_szid, name) == 0) return p;
  return nullptr;
}

void zqtun_init_result(TunerResult *r, int instance, int config, int sense, int max_parsets) {
  std::memset(r, 0, sizeof *r);
  r->obj = 1e30 * sense;
  r->bestbound = -1e30 * sense;
  r->cputime = r->absgap = r->relgap = 1e30;
  for (int k = 0; k < 5; ++k) r->bestcfg[k] = config == max_parsets + 1 ? max_parsets : TUN_CFG_NOT_SET;
  r->status = r->opterr = TUN_NOT_RUN;
  r->instance = instance;
  r->config = config;
}

const char *zqtun_sample_jsonstream() { return kSample; }

int zqtun_mark_param(ZQenv *env, int *count, int c) {
  TunerData *t = tun_data(env);
  int last = 0;
  ZQlogtun(env, nullptr, c >= 1, "\n\nDisplaying tuner configuration");
  ZQlogtun(env, nullptr, c >= 1, "\n\nTuner instances:");
  for (auto &in : t->instances) ZQlogtun(env, nullptr, c >= 1, "\n%s", in.key.c_str());
  ZQlogtun(env, nullptr, c >= 1, "\n");
  if (c > 1) {
    ZQlogtun(env, nullptr, 1, "\n\nTuner options:");
    for (auto &o : t->options) ZQlogtun(env, nullptr, 1, "\n%12s: %s", o.first.c_str(), o.second.c_str());
    ZQlogtun(env, nullptr, 1, "\n");
  }
  ZQlogtun(env, nullptr, c >= 1, "\n\nTuner dynamic parameters:");
  if (!t->zdynamic.empty())
    ZQlogtun(env, nullptr, c >= 1, "\n%32s %6s %16s %16s %16s", "Parameter", "Type", "Min", "Max", "Step");
  for (auto &name : t->zdynamic) {
    PamItem *it = tun_item_by_name(env, name.c_str());
    if (!it) {
      ZQlogtun(env, nullptr, c >= 1, "\n%32s not found", name.c_str());
      last = ZQERR_INVALID_PARAMETER_ID;
      continue;
    }
    last = 0;
    mark_item(it, false);
    ZQlogtun(env, nullptr, c >= 1, "\n%32s %6d %16g %16g %16g", name.c_str(), it->xxx_type,
             it->xxx_min, it->xxx_max, it->xxx_step);
  }
  ZQlogtun(env, nullptr, c >= 1, "\n");
  ZQlogtun(env, nullptr, c >= 1, "\n\nTuner static parameters:");
  print_static_groups(env, t, c, &last);
  if (c >= 1 && !t->zignored.empty()) {
    ZQlogtun(env, nullptr, 1, "\n\nTuner ignored parameters:");
    for (auto &s : t->zignored) ZQlogtun(env, nullptr, 1, "\n%s", s.c_str());
    ZQlogtun(env, nullptr, 1, "\n");
  }
  if (c > 1) {
    ZQlogtun(env, nullptr, 1, "\n");
    ZQI_PrintParSteps(env->AllPamItems, static_cast<int>(env->nPamItems));
  }
  if (count) {
    int n = 0;
    for (PamItem *p = env->AllPamItems; p && p->xxx_szid; ++p) n += (p->xxx_class & TUN_CLASS_TUNED) != 0;
    *count = n;
  }
  return last;
}

extern "C" ZQ_API int ZQclearTuner(ZQenv *env) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  TunerData *t = env->tuner;
  if (!t) return 0;
  for (ZQmodel *&m : t->instance_models)
    if (m) ZQdeleteModel(&m);
  if (t->outputlog_file) std::fclose(t->outputlog_file);
  if (t->tracelog_file) std::fclose(t->tracelog_file);
  for (PamItem *&p : t->parsets) gss_free_items(&p);
  if (t->rg) ZQdisposeRG(&t->rg);
  delete t;
  env->tuner = nullptr;
  return 0;
}

extern "C" ZQ_API int ZQresetTuner(ZQenv *env) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQclearTuner(env);
  try {
    TunerData *t = tun_data(env);
    t->rg = ZQcreateRG(env, -1);
    return t->rg ? 0 : ZQERR_OUT_OF_MEMORY;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQprintTuner(ZQenv *env) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  return zqtun_mark_param(env, nullptr, 1);
}

extern "C" ZQ_API int ZQaddTunerInstance(ZQenv *env, const char *file) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!file) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    tun_data(env)->instances.push_back(TunerInstance{file, nullptr});
    return 0;
  } catch (const std::bad_alloc &) {
    ZQlogtun(env, nullptr, 1, "\nWarning: %s is ignored, internal error.", file);
    return ZQERR_INTERNAL_ERROR;
  }
}

extern "C" ZQ_API int ZQaddTunerModelInstance(ZQenv *env, const char *key, ZQmodel *model) {
  if (!env || !key || !model) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    tun_data(env)->instances.push_back(TunerInstance{key, model});
    return 0;
  } catch (const std::bad_alloc &) {
    ZQlogtun(env, nullptr, 1, "\nWarning: %s is ignored, internal error.", key);
    return ZQERR_INTERNAL_ERROR;
  }
}

extern "C" ZQ_API int ZQaddTunerZDynamic(ZQenv *env, int id) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  PamItem *it = item_by_id(env, id);
  if (!it) return ZQERR_INVALID_PARAMETER_ID;
  try {
    tun_data(env)->zdynamic.push_back(it->xxx_szid);
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_INTERNAL_ERROR;
  }
}

extern "C" ZQ_API int ZQaddTunerZStatic(ZQenv *env, int group, int id, double value) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    PamItem *it = item_by_id(env, id);
    if (!it) return ZQERR_INVALID_PARAMETER_ID;  // before the group exists: no empty group
    auto &g = tun_data(env)->zstatic[std::to_string(group)];
    if (g.count(it->xxx_szid)) return ZQERR_STRING_ALREADY_LOADED;
    g[it->xxx_szid] = fmt_g(value);
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQaddTunerStrOption(ZQenv *env, const char *name, const char *text) {
  if (!env || !name || !text) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    TunerData *t = tun_data(env);
    if (text_option_field(t, name) && std::strlen(text) > TUN_TEXT_MAX) return ZQERR_ERROR_IN_INPUT;
    if (t->options.count(name)) return ZQERR_STRING_ALREADY_LOADED;
    t->options[name] = text;
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQaddTunerOption(ZQenv *env, const char *name, double value) {
  return ZQaddTunerStrOption(env, name, fmt_g(value).c_str());
}

extern "C" ZQ_API int ZQsetTunerOption(ZQenv *env, const char *name, double value) {
  if (!env || !name) return ZQERR_ILLEGAL_NULL_POINTER;
  TunerOptions &o = tun_data(env)->tuner_options;
  switch (numeric_option_index(name)) {
    case 0: o.max_parsets = static_cast<int>(value); return 0;
    case 1: o.time_limit = value; return 0;
    case 2: o.nthreads = static_cast<int>(value); return 0;
    case 3: o.ntrials = static_cast<int>(value); return 0;
    case 4: o.criterion = static_cast<int>(value); return 0;
    case 5: o.seed = static_cast<int>(value); return 0;
    default: return ZQERR_INVALID_PARAMETER_ID;
  }
}

extern "C" ZQ_API int ZQgetTunerOption(ZQenv *env, const char *name, double *value) {
  if (!env || !name) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!value) return ZQERR_ILLEGAL_NULL_POINTER;
  const TunerOptions &o = tun_data(env)->tuner_options;
  const double v[] = {static_cast<double>(o.max_parsets), o.time_limit,
                      static_cast<double>(o.nthreads),    static_cast<double>(o.ntrials),
                      static_cast<double>(o.criterion),   static_cast<double>(o.seed)};
  const int k = numeric_option_index(name);
  if (k < 0) return ZQERR_INVALID_PARAMETER_ID;
  *value = v[k];
  return 0;
}

extern "C" ZQ_API int ZQsetTunerStrOption(ZQenv *env, const char *name, const char *text) {
  if (!env || !name || !text) return ZQERR_ILLEGAL_NULL_POINTER;
  // Texts that do not fit their field are refused, never cut.
  if (std::strlen(text) > TUN_TEXT_MAX) return ZQERR_ERROR_IN_INPUT;
  try {
    TunerData *t = tun_data(env);
    t->options[name] = text;
    char *field = text_option_field(t, name);
    if (!field) return ZQERR_INVALID_PARAMETER_ID;
    std::snprintf(field, 255, "%s", text);
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQgetTunerStrOption(ZQenv *env, const char *name, char *text) {
  if (!env || !name) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!text) return ZQERR_ILLEGAL_NULL_POINTER;
  char *field = text_option_field(tun_data(env), name);
  if (!field) return ZQERR_INVALID_PARAMETER_ID;
  std::snprintf(text, 255, "%s", field);
  return 0;
}

extern "C" ZQ_API int ZQgetTunerSpace(ZQenv *env, int *ids, int *count) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!ids && !count) return ZQERR_ILLEGAL_NULL_POINTER;
  int n = 0;
  for (PamItem *p = env->AllPamItems; p && p->xxx_szid; ++p)
    if (p->xxx_class & TUN_CLASS_TUNED) {
      if (ids) ids[n] = p->xxx_id;
      ++n;
    }
  if (count) *count = n;
  return 0;
}
