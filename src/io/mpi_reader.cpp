// ZQreadMPIFile: reads a model in the instruction-list (MPI) format into an
// empty model. The first pass collects the constants (numbers, strings,
// stochastic parameter names) so both tables are sorted before any code is
// built; the second pass walks the sections (header, variables, objectives,
// rows, each objective and row a header and its postfix code lines) and
// turns every code line into instruction words whose operands index the
// sorted tables. The lists are then loaded through the instruction-list
// loader, with the properties, names and indicators of the file. Variable
// names match exactly first and without regard to letter case otherwise,
// so X and x stay two variables while a name in another case still finds
// its variable. A file without ENDMODEL is refused.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/model_access.h"
#include "instruct/instruct.h"
#include "io/file_error.h"
#include "io/mpi_lines.h"
#include "io/mpi_model.h"
#include "io/mps_tokens.h"
#include "io/opcode_names.h"
#include "tarvo.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Names, types and bounds the loader takes, from the parsed file.
int load_lists(ZQmodel *model, MpiFile &f) {
  const int nobj = static_cast<int>(f.obj_beg.size()), ncon = static_cast<int>(f.row_beg.size());
  std::vector<int> objlen(static_cast<size_t>(nobj)), conlen(static_cast<size_t>(ncon));
  const int row_code = f.row_code_beg >= 0 ? f.row_code_beg : f.code_end;
  for (int k = 0; k < nobj; ++k)
    objlen[k] = (k + 1 < nobj ? f.obj_beg[k + 1] : row_code) - f.obj_beg[k];
  for (int r = 0; r < ncon; ++r)
    conlen[r] = (r + 1 < ncon ? f.row_beg[r + 1] : f.code_end) - f.row_beg[r];
  if (f.code.empty()) f.code.push_back(0);
  return ZQloadNLPCode(model, ncon, nobj, static_cast<int>(f.var_name.size()),
                       static_cast<int>(f.nums.size()), f.obj_sense.data(), f.row_type.c_str(),
                       f.var_type.c_str(), f.code.data(), static_cast<int>(f.code.size()), nullptr,
                       f.nums.data(), f.start.data(), f.obj_beg.data(), objlen.data(),
                       f.row_beg.data(), conlen.data(), f.lb.data(), f.ub.data());
}

int load_names(ZQmodel *model, const MpiFile &f) {
  std::vector<std::string> rows(f.row_name), cols(f.var_name);
  char aux[32];
  for (int i = static_cast<int>(rows.size()); i < model->ncons; ++i)
    std::snprintf(aux, sizeof aux, "AUXR%04d", i), rows.emplace_back(aux);
  for (int j = static_cast<int>(cols.size()); j < model->nvars; ++j)
    std::snprintf(aux, sizeof aux, "AUXC%04d", j), cols.emplace_back(aux);
  std::vector<char *> rp, cp;
  for (std::string &s : rows) rp.push_back(s.data());
  for (std::string &s : cols) cp.push_back(s.data());
  const std::string title = f.title.substr(0, 255);
  return ZQloadNameData(model, title.c_str(), f.obj_name.empty() ? "" : f.obj_name[0].c_str(),
                        "RHS", "RANGES", "BOUNDS", rp.empty() ? nullptr : rp.data(),
                        cp.empty() ? nullptr : cp.data(), nullptr);
}

// Keys of the objective pool's settings (ZQsetObjPoolParam).
constexpr int kPoolRank = 11073, kPoolWeight = 11074, kPoolRelTol = 11076, kPoolAbsTol = 11077;

// Names, ranks, tolerances and weights of the further objectives, which the
// loader filed in the model's objective pool. Settings the pool refuses are
// left at the pool's own values.
void tune_pool(ZQmodel *model, const MpiFile &f) {
  for (size_t k = 1; k < f.obj_beg.size(); ++k) {
    const int obj = static_cast<int>(k);
    if (ZQsetObjPoolName(model, obj, f.obj_name[k].c_str()) != 0) return;
    if (f.obj_rank[k] >= 0)
      ZQsetObjPoolParam(model, obj, kPoolRank, static_cast<double>(f.obj_rank[k]));
    if (f.obj_weight[k] != 0) ZQsetObjPoolParam(model, obj, kPoolWeight, f.obj_weight[k]);
    if (f.obj_reltol[k] > 0) ZQsetObjPoolParam(model, obj, kPoolRelTol, f.obj_reltol[k]);
    if (f.obj_abstol[k] > 0) ZQsetObjPoolParam(model, obj, kPoolAbsTol, f.obj_abstol[k]);
  }
}

// Names of the stochastic parameters, in the order of their first use: the
// stochastic layer looks them up when its time and stoc files name them.
int load_spar_names(ZQmodel *model, const MpiFile &f) {
  if (f.spar.empty()) return 0;
  std::vector<std::string> names(f.spar.begin(), f.spar.end());
  std::vector<char *> ptrs;
  for (std::string &n : names) ptrs.push_back(n.data());
  return ZQloadStocParNames(model, static_cast<int>(ptrs.size()), ptrs.data());
}

int load_extras(ZQmodel *model, const MpiFile &f) {
  tune_pool(model, f);
  if (int rc = load_spar_names(model, f)) return rc;
  if (!f.obj_prop.empty() && f.obj_prop[0] != 0)
    if (int rc = ZQsetConstraintProperty(model, -1, f.obj_prop[0])) return rc;
  for (size_t r = 0; r < f.row_prop.size(); ++r)
    if (f.row_prop[r] != 0)
      if (int rc = ZQsetConstraintProperty(model, static_cast<int>(r), f.row_prop[r])) return rc;
  if (int rc = load_names(model, f)) return rc;
  if (f.ind_row.empty()) return 0;
  return ZQloadIndData(model, static_cast<int>(f.ind_row.size()), f.ind_row.data(),
                       f.ind_col.data(), f.ind_val.data());
}

int read_mpi(ZQmodel *model, const char *path, MpiFile &f, MpiCursor &cur) {
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<MpiLine> lines;
  if (int rc = mpi_read_lines(model->env, path, lines)) return rc;
  io_clear_file_error(model);
  cur.lines = &lines;
  int mode = 1;
  model_get_int_param(model, ZQ_IPARAM_INSTRUCT_READMODE, &mode);
  if (int rc = mpi_first_pass(cur, mode, f)) return rc;
  if (!f.strs.empty()) {
    std::vector<char *> texts;
    for (std::string &s : f.strs) texts.push_back(s.data());
    if (int rc = ZQloadStringData(model, static_cast<int>(texts.size()), texts.data())) return rc;
  }
  ZQlogmod(model, 1, "\nCompleted first pass ..(%.2f secs)", seconds_since(t0));
  cur.at = 0;
  if (int rc = mpi_second_pass(cur, f)) return rc;
  ZQlogmod(model, 1, "\nCompleted second pass .. (%.2f secs)", seconds_since(t0));
  if (int rc = load_lists(model, f)) return rc;
  ZQlogmod(model, 1, "\nCompleted loading i-list of size %d .. (%.2f secs)",
           static_cast<int>(f.code.size()), seconds_since(t0));
  if (int rc = load_extras(model, f)) return rc;
  ZQlogmod(model, 1, "\nProcessed %d instructions in MPI format (%.2f secs).\n",
           static_cast<int>(f.code.size()), seconds_since(t0));
  ZQlogmod(model, 1, "Parsed %d numeric instructions\n", static_cast<int>(f.nums.size()));
  return 0;
}

}  // namespace

extern "C" ZQ_API int ZQreadMPIFile(ZQmodel *model, const char *path) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!path) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  ZQlogmod(model, 1, "\nReading %s in MPI format", path);
  if (model->nvars > 0 || model->ncons > 0) return ZQERR_MODEL_ALREADY_LOADED;
  MpiFile f;
  MpiCursor cur;
  int rc = 0;
  try {
    rc = read_mpi(model, path, f, cur);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc == ZQERR_BAD_MPI_FILE) {
    io_set_file_error(model, cur.error_line, cur.error_text);
    std::printf("\n\nError in line %d: %s\n", cur.error_line, cur.error_text.c_str());
    std::fflush(stdout);
    return rc;
  }
  return rc ? model_fail(model, rc) : 0;
}
