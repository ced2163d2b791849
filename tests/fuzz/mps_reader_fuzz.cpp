// Fuzz target of the MPS reader: the input's first byte chooses the layout
// (low two bits: 0 free, 1 fixed, 2 free with binary markers, 3 fixed with
// binary markers) and whether the file goes through the compressed stream
// (bit 2; zlib reads a file that is not compressed as it is); the rest is
// the file. A read must never crash, and a failed read must leave the
// model empty and report a line number (0 when no line could be read, as
// for an empty or damaged compressed file).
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
      std::fprintf(stderr, "mps_reader_fuzz: no environment (%d)\n", err);
      std::abort();
    }
    return e;
  }();
  return env;
}

std::string scratch_path(bool gz) {
  const char *dir = std::getenv("TMPDIR");
  std::string p = dir && *dir ? dir : "/tmp";
  p += "/tarvo_mps_fuzz_" + std::to_string(getpid()) + (gz ? ".mps.gz" : ".mps");
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const int layout = data[0] & 3;
  const bool gz = (data[0] & 4) != 0;
  const std::string path = scratch_path(gz);
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);

  int err = 0;
  ZQmodel *model = ZQcreateModel(fuzz_env(), &err);
  if (!model) std::abort();
  const int rc = ZQreadMPSFile(model, path.c_str(), layout);
  if (rc != 0) {
    if (model->ncons != 0 || model->nvars != 0) {
      std::fprintf(stderr, "failed read (%d) left %d rows and %d columns\n", rc, model->ncons,
                   model->nvars);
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
  std::remove(path.c_str());
  return 0;
}
