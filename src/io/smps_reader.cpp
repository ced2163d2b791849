// Reading a stochastic model from its file triple: the core (an MPS file for
// `ZQreadSMPSFile`, an instruction-list MPI file for `ZQreadSMPIFile`), then
// the time file, the split of the core by stage, then the stoc file. A null
// time path reads the core only, a null stoc path core and time. The core
// read is silent unless the stochastic print level asks for its lines, and
// the host's print level is the same afterwards on every path.
#include <cstdlib>
#include <cstring>
#include <new>

#include "instruct/store.h"
#include "io/smps_io.h"
#include "model/model.h"
#include "model/model_access.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

constexpr int kLoudCoreLevel = 10;  // stochastic print level from which the core read logs
constexpr int kSizeLineLevel = 2;   // print level of the core size lines
constexpr int kNameRoom = 8;        // bytes of a default set name

int stoc_print_level(ZQmodel *m) {
  int level = 0;
  model_get_int_param(m, ZQ_IPARAM_STOC_PRINT_LEVEL, &level);
  return level;
}

// Lowers the model's LP print level while the core is read and puts it
// back when it goes out of scope.
class QuietCore {
 public:
  explicit QuietCore(ZQmodel *m) : m_(m) {
    saved_ok_ = model_get_int_param(m, ZQ_IPARAM_LP_PRINTLEVEL, &saved_) == 0;
    if (saved_ok_ && stoc_print_level(m) < kLoudCoreLevel) ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  }
  ~QuietCore() {
    if (saved_ok_) ZQsetModelIntParameter(m_, ZQ_IPARAM_LP_PRINTLEVEL, saved_);
  }
  QuietCore(const QuietCore &) = delete;
  QuietCore &operator=(const QuietCore &) = delete;

 private:
  ZQmodel *m_;
  int saved_ = 0;
  bool saved_ok_ = false;
};

int give_default_name(char *&field, const char *name) {
  if (field) return 0;
  field = static_cast<char *>(std::malloc(kNameRoom));
  if (!field) return ZQERR_OUT_OF_MEMORY;
  std::snprintf(field, kNameRoom, "%s", name);
  return 0;
}

int default_set_names(ZQmodel *m) {
  if (int rc = give_default_name(m->rhsname, "RHS")) return rc;
  return give_default_name(m->objname, "OBJ");
}

int info(ZQmodel *m, int item, int *value) { return model_get_info(m, item, value); }

int log_mps_sizes(ZQmodel *m) {
  int n = 0, rows = 0, cont = 0, nz = 0;
  if (int rc = info(m, ZQ_IINFO_NUM_VARS, &n)) return rc;
  if (int rc = info(m, ZQ_IINFO_NUM_CONS, &rows)) return rc;
  if (int rc = info(m, ZQ_IINFO_NUM_CONT, &cont)) return rc;
  if (int rc = info(m, ZQ_IINFO_NUM_NONZ, &nz)) return rc;
  sp_log(m->spdata, kSizeLineLevel, "Core model has %d cons, %d vars, %d nzs and %d integers.\n", rows,
         n, nz, n - cont);
  return 0;
}

int log_mpi_sizes(ZQmodel *m) {
  int n = 0, rows = 0, cont = 0, nz = 0, nlp = 0, nlpobj = 0;
  if (int rc = info(m, ZQ_IINFO_NUM_VARS, &n)) return rc;
  if (int rc = info(m, ZQ_IINFO_NUM_CONS, &rows)) return rc;
  if (int rc = info(m, ZQ_IINFO_NUM_CONT, &cont)) return rc;
  if (int rc = info(m, ZQ_IINFO_NUM_NONZ, &nz)) return rc;
  if (int rc = info(m, ZQ_IINFO_NUM_NLP_NONZ, &nlp)) return rc;
  if (int rc = info(m, ZQ_IINFO_NUM_NLPOBJ_NONZ, &nlpobj)) return rc;
  const int spars = m->instr ? m->instr->sto.count : 0;
  sp_log(m->spdata, kSizeLineLevel,
         "Core model has %d cons, %d vars, %d lp nzs, %d+%d nlp nzs, %d spars and %d ints.\n", rows, n,
         nz, nlpobj, nlp, spars, n - cont);
  return 0;
}

int read_mps_core(ZQmodel *m, const char *path, int layout) {
  if (!m->spdata)
    if (int rc = ZQallocateSPData(m)) return rc;
  char expanded[SP_PATH_ROOM];
  if (int rc = sp_take_path(m->spdata, path, SP_FILE_CORE, ZQERR_SP_UNABLE_OPEN_CORE_FILE, expanded))
    return rc;
  int rc = ZQreadMPSFileFR(m, expanded, layout, 0, 0);
  if (rc == ZQERR_BAD_MPS_FILE) return ZQERR_SP_CORE_MPS_FILE_MODEL_ERROR;
  if (rc == ZQERR_CANNOT_OPEN_FILE) return ZQERR_SP_UNABLE_OPEN_CORE_FILE;
  if (rc) return rc;
  if (!m->spdata && (rc = ZQallocateSPData(m))) return rc;  // the read may have dropped it
  if (!m->acol_sorted && (rc = ZQtransposeA(m))) return rc;
  if ((rc = default_set_names(m))) return rc;
  return log_mps_sizes(m);
}

// The instruction-list reader's parameters: linearization on (put back at
// the end), no substitution, the instruction load type.
int read_mpi_core(ZQmodel *m, const char *path) {
  int linearz = 0;
  const bool saved = model_get_int_param(m, ZQ_IPARAM_NLP_LINEARZ, &linearz) == 0;
  int rc = ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
  ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
  if (!rc) rc = ZQsetModelIntParameter(m, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
  char expanded[SP_PATH_ROOM];
  if (!rc && ZQparseMacroName(path, expanded, SP_PATH_ROOM)) rc = ZQERR_SP_UNABLE_OPEN_CORE_FILE;
  if (!rc) {
    sp_log(m->spdata, kSizeLineLevel, "\nReading core model in MPI format from %s\n", expanded);
    rc = ZQreadMPIFile(m, expanded);
    if (rc == ZQERR_BAD_MPI_FILE) rc = ZQERR_SP_CORE_MPI_FILE_MODEL_ERROR;
    if (rc == ZQERR_CANNOT_OPEN_FILE) rc = ZQERR_SP_UNABLE_OPEN_CORE_FILE;
  }
  if (!rc) {
    // The stochastic data stay only for a core that declares stochastic
    // parameters.
    if (!m->instr || m->instr->sto.count <= 0) {
      ZQfreeStocMemory(m);
      rc = ZQERR_SP_NO_STOCHASTIC_PARAMETERS_WERE_FOUND_CORE;
    } else if (!m->spdata) {
      rc = ZQallocateSPData(m);
    }
  }
  if (!rc) rc = sp_take_path(m->spdata, path, SP_FILE_CORE, ZQERR_SP_UNABLE_OPEN_CORE_FILE, expanded);
  if (!rc) rc = default_set_names(m);
  if (!rc) rc = log_mpi_sizes(m);
  if (saved) ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, linearz);
  return rc;
}

using CoreReader = int (*)(ZQmodel *, const char *, int);
using CoreBuild = int (*)(SPCore *, ZQmodel *);

int mpi_core(ZQmodel *m, const char *path, int) { return XSPIO_readCoreMPIFile(m, path); }

// The order of an SMPS or SMPI read; the result is also kept as the
// stochastic data's last error.
int read_triple(ZQmodel *m, const char *core, const char *time, const char *stoc, int layout,
                CoreReader read_core, CoreBuild build) {
  if (!m->spdata)
    if (int rc = ZQallocateSPData(m)) return rc;
  int rc = read_core(m, core, layout);
  SPData *d = m->spdata;  // the core read may have replaced it
  if (!rc && time && d) {
    rc = XSPIO_readTimeFile(d, time);
    if (!rc) rc = build(&d->core, m);
    if (!rc) rc = sp_prepare_events(d);
    if (!rc && stoc) rc = XSPIO_readStocFile(d, stoc);
  }
  if (SPData *kept = m->spdata) kept->info.errorCode = rc;  // the read's result, kept with the data
  return rc;
}

int exported(ZQmodel *m, int rc) { return rc ? model_fail(m, rc) : 0; }

}  // namespace

int XSPIO_readCoreMPSFile(ZQmodel *model, const char *path, int layout) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  QuietCore quiet(model);
  try {
    return read_mps_core(model, path, layout);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int XSPIO_readCoreMPIFile(ZQmodel *model, const char *path) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  QuietCore quiet(model);
  try {
    return read_mpi_core(model, path);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQreadSMPSFile(ZQmodel *model, const char *core, const char *time,
                                     const char *stoc, int layout) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  return exported(model, read_triple(model, core, time, stoc, layout, XSPIO_readCoreMPSFile,
                                     ZOV_buildCoreMtrx));
}

extern "C" ZQ_API int ZQreadSMPIFile(ZQmodel *model, const char *core, const char *time,
                                     const char *stoc) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  return exported(model, read_triple(model, core, time, stoc, 0, mpi_core, ZOV_buildCoreInst));
}
