// Printers of instruction code for the traces of the linear form: every
// word of a code array written to the stochastic data's trace file, an
// opcode by its name, a number operand by its value and any other operand
// as an integer. The expression printer also tells the highest stage of the
// stochastic parameters an expression pushes, which the traces compare
// with the stage of the coefficient it defines.
#include <algorithm>
#include <cstdio>

#include "instruct/store.h"
#include "io/opcode_names.h"
#include "stoch/src_writer.h"
#include "tarvo.h"

namespace {

constexpr int kNoTraceFile = -1;      // printers' answer without a trace file
constexpr int kReportSparPushes = 0x1;  // flag: parameter pushes are reported on standard output

constexpr int kUncounted = -1;    // a number table whose length the caller vouches for

// One code word; `prev` is the word before it (0 at the start). A number
// operand outside a counted table prints as 0.
void print_word(FILE *fp, int word, int prev, const double *numbers, int count) {
  if (prev == EP_PUSH_NUM) {
    const bool known = numbers && word >= 0 && (count == kUncounted || word < count);
    std::fprintf(fp, " %12.6f ", known ? numbers[word] : 0.0);
    return;
  }
  char name[kOpcodeNameSize];
  code2str(word, name);
  if (prev != EP_PUSH_SPAR && name[0])
    std::fprintf(fp, " %12s ", name);
  else
    std::fprintf(fp, " %12d ", word);
}

}  // namespace

int ZOV_WriteExprCode(SPData *sp, const StoLPData *sto, int k) {
  if (!sp || !sp->linearSpDump) return kNoTraceFile;
  if (!sto || k < 0 || k >= static_cast<int>(sto->exprs.size())) return 0;
  const std::vector<int> &code = sto->exprs[static_cast<size_t>(k)].code;
  int top = 0, prev = 0;
  for (int word : code) {
    print_word(sp->linearSpDump, word, prev, sp->core.numbers.data(), static_cast<int>(sp->core.numbers.size()));
    if (prev == EP_PUSH_SPAR) {
      int stage = 0;
      if (ZOV_getStageByIstv(&sp->core, word, &stage) == 0) top = std::max(top, stage);
    }
    prev = word;
  }
  return top;
}

int ZOV_WriteConsCode(SPData *sp, const int *code, int n, const double *numbers, int flags) {
  if (!sp || !sp->linearSpDump) return kNoTraceFile;
  int prev = 0;
  for (int k = 0; k < n; ++k) {
    if ((flags & kReportSparPushes) && code[k] == EP_PUSH_SPAR)
      std::fprintf(stdout, "\nError: unexpected EP_PUSH_SPAR in xModel.code[%d]\n", k);
    print_word(sp->linearSpDump, code[k], prev, numbers, kUncounted);
    prev = code[k];
  }
  return 0;
}
