// A dense black-box model in one call: every row and the objective become
// one call of the host's user function over all columns, written as
// instruction lists (the first argument tells which row is asked: -1 the
// objective, i row i) and loaded through the instruction-list loader.
#include <new>
#include <vector>

#include "instruct/instruct.h"

extern "C" ZQ_API int ZQloadNLPDense(ZQmodel *model, int nrows, int ncols, int objsense,
                                     const char *contypes, const char *vartypes,
                                     const double *start, const double *lb, const double *ub) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (nrows < 0 || ncols < 1) return model_fail(model, ZQERR_BAD_INSTRUCTION_COUNT);
  try {
    const int words = 2 * ncols + 4;
    std::vector<double> numbers(static_cast<size_t>(nrows) + 1);
    std::vector<int> code, beg(static_cast<size_t>(nrows) + 1), len(beg.size(), words);
    code.reserve(static_cast<size_t>(words) * beg.size());
    for (int r = -1; r < nrows; ++r) {
      numbers[static_cast<size_t>(r + 1)] = r;
      beg[static_cast<size_t>(r + 1)] = static_cast<int>(code.size());
      code.insert(code.end(), {EP_PUSH_NUM, r + 1});
      for (int k = 0; k < ncols; ++k) code.insert(code.end(), {EP_PUSH_VAR, k});
      code.insert(code.end(), {EP_USER, ncols + 1});
    }
    const int sense[1] = {objsense};
    return ZQloadInstruct(model, nrows, 1, ncols, nrows + 1, sense, contypes, vartypes, code.data(),
                          static_cast<int>(code.size()), nullptr, numbers.data(), start, beg.data(),
                          len.data(), beg.data() + 1, len.data() + 1, lb, ub);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
