// Root files of ZQ_IPARAM_LP_XMODE. Bit 0x200 reads "root.sol" as a start
// point before the root relaxation; bit 0x100 writes the root's solution
// report and the model ("root.mps") after it. The files live in the folder
// of the model's own file, never in the process's working directory, and the
// report is written under its own name ("root_report.sol") so that it is
// never read back as a start point. A start point read here is the model's
// only until the root is solved: the model's own start point comes back.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/solution_files.h"
#include "mip/bnb/bnb_internal.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr int kReadRootBit = 0x200;
constexpr int kWriteRootBit = 0x100;

// Path of a root file next to the model's file; false without a model file.
bool root_path(const ZQmodel *m, const char *name, char *out, size_t len) {
  if (!m->file_name[0] || !m->file_dir[0]) return false;
  const int w = std::snprintf(out, len, "%s/%s", m->file_dir, name);
  return w > 0 && static_cast<size_t>(w) < len;
}

int xmode(const ZQmodel *m) { return m->SplexPam_ ? m->SplexPam_->lp_xmode : 0; }

}  // namespace

int bnb_root_file_read(bnbdata *bnb, double **saved_start) {
  ZQmodel *m = bnb->model;
  *saved_start = nullptr;
  if (!(xmode(m) & kReadRootBit)) return 0;
  const int lvl = bnb->printlevel - 3 > 1 ? bnb->printlevel - 3 : 1;
  ZQlogmod(m, lvl, "\nTrying to load a solution for root node...");
  if (m->var_start) {
    *saved_start =
        static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(m->nvars + 1)));
    if (!*saved_start) return ZQERR_OUT_OF_MEMORY;
    std::memcpy(*saved_start, m->var_start, sizeof(double) * static_cast<size_t>(m->nvars));
  }
  char path[600];
  const int rc = root_path(m, "root.sol", path, sizeof path) ? ZQreadVarStartPoint(m, path)
                                                              : ZQERR_INFO_NOT_AVAILABLE;
  if (rc == 0) {
    ZQlogmod(m, lvl, " ok..");
    bnb->start_state = START_INSTALLED;
  } else {
    ZQlogmod(m, lvl, "failed (error=%d)..", rc);
  }
  return 0;
}

// Gives the model its own start point back after the root.
void bnb_root_file_restore(bnbdata *bnb, double *saved_start) {
  if (!(xmode(bnb->model) & kReadRootBit)) return;
  ZQloadVarStartPoint(bnb->model, saved_start);
  std::free(saved_start);
}

void bnb_root_file_write(bnbdata *bnb) {
  ZQmodel *m = bnb->model;
  if (!(xmode(m) & kWriteRootBit)) return;
  const int lvl = bnb->printlevel - 3 > 1 ? bnb->printlevel - 3 : 1;
  ZQlogmod(m, lvl, "\nWriting the solution for root node...");
  char rep[600], mps[600];
  int rc = ZQERR_INFO_NOT_AVAILABLE;
  if (root_path(m, "root_report.sol", rep, sizeof rep) &&
      root_path(m, "root.mps", mps, sizeof mps)) {
    rc = ZQwriteSolutionReport(m, rep, 0);
    ZQwriteMPSFile(m, mps, 0);
  }
  if (rc == 0)
    ZQlogmod(m, lvl, " ok..");
  else
    ZQlogmod(m, lvl, "failed (error=%d)..", rc);
}
