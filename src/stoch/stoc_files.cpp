// Model files of one scenario or of a built deterministic equivalent, and
// the size display before a stochastic solve. A scenario file holds the
// core instance of the scenario (every stochastic element at its scenario
// value, the core's names, a title naming the scenario and its
// probability), written by the plain model-file writers; without a path it
// goes beside the core file that was read, named after it and the scenario
// code. The size display logs the event tree's and the models' sizes and
// refuses trees whose counts do not fit an int.
#include <climits>
#include <cstdio>

#include "stoch/core_instances.h"
#include "stoch/event_tree.h"
#include "stoch/stoc_reports.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

namespace {

constexpr int kPathRoom = 264;     // the longest path accepted and its terminator
constexpr int kSizeLevel = 2;      // print level of the size lines and the written-file lines
constexpr int kDeteqLevel = 1;     // print level of the written-equivalent line
constexpr int kTARVOFormat = -1;   // format code of the own text format
constexpr double kIntLimit = static_cast<double>(INT_MAX);

enum class Form { MPS, TARVO, MPI };

struct TempModel {
  ZQmodel *m = nullptr;
  ~TempModel() { ZQdeleteModel(&m); }
};

// The default scenario file beside the core file: "<dir>/<core>_<code>.<ext>"
// (MPI: "scen_<code>.mpi" without a core file, "<core>_<code>.mpi" without a
// directory). A name that does not fit is refused.
int default_path(const SPData *d, int code, Form form, char *out) {
  const SPData *owner = d->sampledFrom ? d->sampledFrom : d;
  const char *core = owner->fileNames[SP_FILE_CORE + 1], *dir = owner->coreDir;
  int n = 0;
  if (form == Form::MPI) {
    if (!core[0])
      n = std::snprintf(out, kPathRoom, "scen_%d.mpi", code);
    else if (!dir[0])
      n = std::snprintf(out, kPathRoom, "%s_%d.mpi", core, code);
    else
      n = std::snprintf(out, kPathRoom, "%s/%s_%d.mpi", dir, core, code);
  } else {
    n = std::snprintf(out, kPathRoom, form == Form::MPS ? "%s/%s_%d.mps" : "%s/%s_%d.tvf", dir[0] ? dir : ".",
                      core, code);
  }
  return n < 0 || n >= kPathRoom ? ZQERR_CANNOT_OPEN_FILE : 0;
}

int write_scenario(ZQmodel *model, int code, const char *path, Form form, int format) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  SPData *d = model->spdata;
  if (!d) return ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED;
  ZQenv *env = nullptr;
  TempModel tmp;
  int rc = ZQgetModelEnv(model, &env);
  if (!rc) tmp.m = ZQcreateModel(env, &rc);
  if (!tmp.m) return ZQERR_INTERNAL_ERROR;
  // Scenario instances number scenarios as the built tree does.
  if (!(d->flags & SP_FLAG_TREE_BUILT))
    if ((rc = ZOV_buildEventTree(d))) return rc;
  double prob = 0;
  if ((rc = ZOV_core2Model(d, tmp.m, code, 1, &prob))) return rc;
  char name[kPathRoom];
  if (!path) {
    if ((rc = default_path(d, code, form, name))) return rc;
    path = name;
  }
  rc = form == Form::MPI ? ZQwriteMPIFile(tmp.m, path)
       : form == Form::TARVO ? ZQwriteTARVOFile(tmp.m, path)
                             : ZQwriteMPSFile(tmp.m, path, format);
  if (rc) return rc;
  const char *what = form == Form::MPI ? "MPI" : form == Form::TARVO ? "TARVO" : "MPS";
  sp_log(d, kSizeLevel, "\nWritten scenario %d in %s format ...", code, what);
  return 0;
}

ZQmodel *equivalent_of(const SPData *d, int type) {
  switch (type) {
    case 0: return d->stoc.deteqImplicit;
    case 1: return d->stoc.deteqExplicit;
    case 2: return d->stoc.deteqChance;
    default: return nullptr;
  }
}

template <typename Body>
int answered(ZQmodel *model, Body body) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->spdata) return model_fail(model, ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED);
  const int rc = body();
  return rc ? model_fail(model, rc) : 0;
}

}  // namespace

int ZOV_dispStocStats(SPData *d) {
  if (!d) return ZQERR_ILLEGAL_NULL_POINTER;
  double nodes = 0, scen = 0, rowsI = 0, colsI = 0, rowsE = 0, colsE = 0;
  int sets = 0, chanceRows = 0;
  struct Item {
    int id;
    void *out;
  } items[] = {{ZQ_DINFO_STOC_NUM_NODES, &nodes},       {ZQ_DINFO_STOC_NUM_SCENARIOS, &scen},
               {ZQ_DINFO_STOC_NUM_ROWS_DETEQI, &rowsI}, {ZQ_DINFO_STOC_NUM_COLS_DETEQI, &colsI},
               {ZQ_DINFO_STOC_NUM_ROWS_DETEQE, &rowsE}, {ZQ_DINFO_STOC_NUM_COLS_DETEQE, &colsE},
               {ZQ_IINFO_STOC_NUM_CHANCE_SETS, &sets},  {ZQ_IINFO_STOC_NUM_CHANCE_ROWS, &chanceRows}};
  for (const Item &it : items)
    if (int rc = ZOV_getStocInfo(d, it.id, -1, it.out)) return rc;
  const double coreRows = d->core.numRows, coreCols = d->core.numCols;
  const double nonant = rowsE - coreRows * scen;
  sp_log(d, kSizeLevel, "\nEvent tree has %g scenarios over %g nodes.", scen, nodes);
  if (sets == 0) {
    sp_log(d, kSizeLevel, "\nimplicit deteq would have %g cons, %g vars.", rowsI, colsI);
    sp_log(d, kSizeLevel, "\nwait&see model would have %g cons, %g vars.", rowsE - nonant, colsE);
    sp_log(d, kSizeLevel, "\nexplicit deteq would have %g cons, %g vars.", rowsE, colsE);
  } else {
    const double rows = scen * chanceRows + sets + (coreRows - chanceRows);
    sp_log(d, kSizeLevel, "\nchance deteq would have %g cons, %g vars.", rows, scen * sets + coreCols);
    sp_log(d, kSizeLevel, "\nwait&see model would have %g cons, %g vars.", rowsE - nonant, colsE);
  }
  if (nodes >= kIntLimit || scen >= kIntLimit) return ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE;
  return 0;
}

extern "C" ZQ_API int ZQwriteScenarioMPSFile(ZQmodel *model, int scenario, const char *path, int format) {
  return answered(model, [&] {
    return write_scenario(model, scenario, path, format < 0 ? Form::TARVO : Form::MPS, format);
  });
}

extern "C" ZQ_API int ZQwriteScenarioTARVOFile(ZQmodel *model, int scenario, const char *path) {
  return ZQwriteScenarioMPSFile(model, scenario, path, kTARVOFormat);
}

extern "C" ZQ_API int ZQwriteScenarioMPIFile(ZQmodel *model, int scenario, const char *path) {
  return answered(model, [&] { return write_scenario(model, scenario, path, Form::MPI, 0); });
}

// The MPS writer takes the sampled equivalents when the model has them.
extern "C" ZQ_API int ZQwriteDeteqMPSFile(ZQmodel *model, const char *path, int format, int type) {
  return answered(model, [&] {
    SPData *d = sp_reading_data(model);
    ZQmodel *eq = equivalent_of(d, type);
    if (!eq && type >= 0 && type <= 2) return ZQERR_INFO_NOT_AVAILABLE;
    if (int rc = ZQwriteMPSFile(eq, path, format)) return rc;
    sp_log(d, kDeteqLevel, "\nWritten deteq to %s.", path ? path : "");
    return 0;
  });
}

extern "C" ZQ_API int ZQwriteDeteqTARVOFile(ZQmodel *model, const char *path, int type) {
  return answered(model, [&] {
    SPData *d = model->spdata;
    ZQmodel *eq = equivalent_of(d, type == 0 ? 0 : 1);
    if (!eq) return ZQERR_INFO_NOT_AVAILABLE;
    if (int rc = ZQwriteTARVOFile(eq, path)) return rc;
    sp_log(d, kDeteqLevel, "\nWritten deteq to %s.", path ? path : "");
    return 0;
  });
}
