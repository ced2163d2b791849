// Export of the presolved form of a model, for a host that wants to see what
// presolve made of its model without solving it: the reduced model is written
// as an MPS file and as a text model file, named after the given path with
// the extensions .mps and .tvf. A failed MPS file does not stop the text file.
#include <cstring>
#include <string>

#include "io/basis_files.h"
#include "io/tvf_writer.h"
#include "model/model.h"
#include "presolve/prep_model.h"
#include "tarvo.h"

namespace {

// The two derived names are built in buffers of 255 characters.
constexpr size_t kNameBuf = 255;

std::string with_extension(const char *path, const char *ext) {
  char buf[2 * kNameBuf + 8];
  zqi_strcpy_newext(buf, path, ext);
  return buf;
}

}  // namespace

extern "C" ZQ_API int ZQwriteReducedMPSFile(ZQmodel *model, const char *path, int layout) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  if (std::strlen(path) + 4 >= kNameBuf) {
    ZQlogmod(model, 1, "\nReduced-model export: path longer than %d characters.",
             static_cast<int>(kNameBuf - 5));
    return model_fail(model, ZQERR_CANNOT_OPEN_FILE);
  }
  int rc = 0;
  ZQmodel *reduced = ZQcreatePrepModel(model, &rc);
  if (!reduced) return rc ? rc : ZQERR_INFO_NOT_AVAILABLE;
  const std::string mps = with_extension(path, ".mps");
  ZQlogmod(model, 1, "\nExporting reduced model as %s", mps.c_str());
  int result = ZQwriteMPSFile(reduced, mps.c_str(), layout);
  if (result) ZQlogmod(model, 1, "\nFailed to export reduced model in MPS format");
  const std::string tvf = with_extension(path, ".tvf");
  ZQlogmod(model, 1, "\nExporting reduced model as %s", tvf.c_str());
  if (int t = zqi_write_tvf(reduced, tvf.c_str())) {
    ZQlogmod(model, 1, "\nFailed to export reduced model in TARVO format");
    result = t;
  }
  // A child that presolve did not attach to the model is the caller's.
  if (model->prep_model != reduced) ZQdeleteModel(&reduced);
  return result;
}
