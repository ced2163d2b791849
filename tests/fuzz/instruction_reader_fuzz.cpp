// Fuzz target of the readers of nonlinear and conic model files: the
// input's first byte chooses the reader (low two bits: 0 the instruction-
// list (MPI) reader, 1 the AMPL NL reader, 2 the CBF reader, 3 the SDPA
// reader); the rest is the file. A read must never crash, must leave a
// line number of 0 or more, and a model it loads must be one whose rows
// and columns the model record can answer for.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/model.h"
#include "tarvo.h"

namespace {

ZQenv *fuzz_env() {
  static ZQenv *env = [] {
    int err = 0;
    ZQenv *e = ZQcreateEnv(&err, nullptr);
    if (!e) {
      std::fprintf(stderr, "instruction_reader_fuzz: no environment (%d)\n", err);
      std::abort();
    }
    return e;
  }();
  return env;
}

std::string scratch_path() {
  const char *dir = std::getenv("TMPDIR");
  std::string p = dir && *dir ? dir : "/tmp";
  return p + "/tarvo_instr_fuzz_" + std::to_string(getpid());
}

int read_input(ZQmodel *model, int reader, const uint8_t *data, size_t size) {
  const std::string path = scratch_path();
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  int rc = 0;
  FILE *sink = std::freopen("/dev/null", "w", stdout);  // readers print their errors
  switch (reader) {
    case 0:
      rc = ZQreadMPIFile(model, path.c_str());
      break;
    case 1:
      rc = ZQreadNLFile(model, path.c_str());
      break;
    case 2:
      rc = ZQreadCBFFile(model, path.c_str());
      break;
    default:
      rc = ZQreadSDPAFile(model, path.c_str());
      break;
  }
  (void)sink;
  std::remove(path.c_str());
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  int err = 0;
  ZQmodel *model = ZQcreateModel(fuzz_env(), &err);
  if (!model) std::abort();
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_LINEARZ, 1);
  const int rc = read_input(model, data[0] & 3, data + 1, size - 1);
  int line = 0;
  char text[1024];
  ZQgetFileError(model, &line, text);
  if (line < 0 || model->ncons < 0 || model->nvars < 0) {
    std::fprintf(stderr, "read (%d) left line %d, %d rows, %d columns\n", rc, line, model->ncons,
                 model->nvars);
    std::abort();
  }
  ZQdeleteModel(&model);
  return 0;
}
