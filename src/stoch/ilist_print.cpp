// A diagnostic print of the arguments of one instruction-list load: the
// numbers, the variables with their bounds and types, each objective and
// constraint with its begin, length, sense or type and its code words, and
// the whole code array, one entry a line, so that two loads can be compared
// with a text diff.
#include <cstdio>

#include "stoch/linear_sp.h"

namespace {

void row_code(FILE *fp, const IListLoadData &d, int beg, int len) {
  for (int k = beg; k < beg + len && k < d.codeLen; ++k) std::fprintf(fp, "\n\t%10s:%-10d, %10d, ", " ", k, d.code[k]);
}

void numbers_and_variables(FILE *fp, const IListLoadData &d) {
  std::fprintf(fp, "\n%10s, %10s, numVals:%d", "idx", "NumVal", d.nNumbers);
  for (int k = 0; k < d.nNumbers; ++k) std::fprintf(fp, "\n%10d, %10g, ", k, d.numbers[k]);
  std::fprintf(fp, "\n%10s, %10s, %10s, %10s, numVars:%d", "Var", "pdLower", "pdUpper", "VarType", d.nVars);
  for (int j = 0; j < d.nVars; ++j)
    std::fprintf(fp, "\n%010d, %10g, %10g, %10c", j, d.lower[j], d.upper[j], d.varTypes ? d.varTypes[j] : 'C');
}

void rows(FILE *fp, const IListLoadData &d) {
  std::fprintf(fp, "\n%10s, %10s, %10s, numObjs:%d", "pnObjBeg", "pnObjLen", "ObjSense", d.nObjs);
  for (int k = 0; k < d.nObjs; ++k) {
    std::fprintf(fp, "\n%10d, %10d, %10d", d.objBeg[k], d.objLen[k], d.objSense[k]);
    row_code(fp, d, d.objBeg[k], d.objLen[k]);
  }
  std::fprintf(fp, "\n%10s, %10s, %10s, %10s, numCons:%d", "Cons", "pnConBeg", "pnConLen", "ConSense", d.nCons);
  for (int i = 0; i < d.nCons; ++i) {
    std::fprintf(fp, "\n%010d, %10d, %10d, %10c", i, d.conBeg[i], d.conLen[i], d.conTypes[i]);
    row_code(fp, d, d.conBeg[i], d.conLen[i]);
  }
}

}  // namespace

void ZOV_debugPrintIList(const IListLoadData &d, const char *path) {
  FILE *fp = stdout;
  if (path)
    if (FILE *f = std::fopen(path, "w")) fp = f;
  numbers_and_variables(fp, d);
  rows(fp, d);
  std::fprintf(fp, "\n%10s, %10s, pnCode:%d", "idx", "pnCode", d.codeLen);
  for (int k = 0; k < d.codeLen; ++k) std::fprintf(fp, "\n%10d, %10d, ", k, d.code[k]);
  std::fflush(fp);
  if (fp != stdout) std::fclose(fp);
}
