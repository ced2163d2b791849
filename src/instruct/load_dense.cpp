// A dense black-box model in one call: every row and the objective become
// one call of the host's user function over all columns, written as
// instruction lists (the first argument tells which row is asked: -1 the
// objective, i row i) and loaded through the instruction-list loader.
#include <climits>
#include <new>
#include <vector>

#include "instruct/instruct.h"

extern "C" ZQ_API int ZQloadNLPDense(ZQmodel *model, int nrows, int ncols, int objsense,
                                     const char *contypes, const char *vartypes,
                                     const double *start, const double *lb, const double *ub) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (nrows < 0 || ncols < 1) return model_fail(model, ZQERR_BAD_INSTRUCTION_COUNT);
  // Every list holds 2 ncols + 4 words and the code of all nrows + 1 lists
  // is indexed by int: larger models cannot be written as one code array.
  constexpr long long kWordsPerColumn = 2, kFixedWords = 4;
  const long long list_words = kWordsPerColumn * ncols + kFixedWords;
  if (list_words > INT_MAX || list_words * (static_cast<long long>(nrows) + 1) > INT_MAX) {
    ZQlogmod(model, 1, "\nA dense model of %d rows and %d columns needs more than %d instruction words.",
             nrows, ncols, INT_MAX);
    return model_fail(model, ZQERR_BAD_INSTRUCTION_COUNT);
  }
  try {
    const int words = static_cast<int>(list_words);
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
