// Fuzz target of the algebraic model readers: the input's first byte chooses
// the reader (low two bits: 0 the LP reader on text in memory, 1 the text
// model reader on text in memory, 2 the text model reader on a file, 3 the
// grammar reader on a file; bit 2 sends a file through the compressed
// stream, which reads a file that is not compressed as it is); the rest is
// the input. A read must never crash, and a failed read must leave the model
// unloaded and empty with a line number of 0 or more.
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
      std::fprintf(stderr, "algebraic_reader_fuzz: no environment (%d)\n", err);
      std::abort();
    }
    return e;
  }();
  return env;
}

std::string scratch_path(bool gz) {
  const char *dir = std::getenv("TMPDIR");
  std::string p = dir && *dir ? dir : "/tmp";
  p += "/tarvo_alg_fuzz_" + std::to_string(getpid()) + (gz ? ".tvf.gz" : ".tvf");
  return p;
}

int read_input(ZQmodel *model, int reader, bool gz, const uint8_t *data, size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  const int len = static_cast<int>(size);
  if (reader == 0) return ZQreadLPStream(model, text, len);
  if (reader == 1) return ZQreadTARVOStream(model, text, len);
  const std::string path = scratch_path(gz && reader == 2);
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  const int rc = reader == 2 ? ZQreadTARVOFile(model, path.c_str())
                             : ZQreadTARVOFileX(model, path.c_str());
  std::remove(path.c_str());
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  int err = 0;
  ZQmodel *model = ZQcreateModel(fuzz_env(), &err);
  if (!model) std::abort();
  // Messages of the readers stay quiet.
  ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  const int rc = read_input(model, data[0] & 3, (data[0] & 4) != 0, data + 1, size - 1);
  if (rc != 0) {
    if (model->ncons != 0 || model->nvars != 0 || model->status != ZQ_STATUS_UNLOADED) {
      std::fprintf(stderr, "failed read (%d) left %d rows, %d columns, status %d\n", rc,
                   model->ncons, model->nvars, model->status);
      std::abort();
    }
    int line = 0;
    char text[1024];
    ZQgetFileError(model, &line, text);
    if (line < 0) {
      std::fprintf(stderr, "negative line number %d\n", line);
      std::abort();
    }
  }
  ZQdeleteModel(&model);
  return 0;
}
