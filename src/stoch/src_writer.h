// Source writers: a model written as C, VB or Lua program text that
// rebuilds it through the library's own calls when it is included or pasted
// into a host program holding a model handle `pModel` (src_writer_data.cpp
// for the model data, src_writer_instr.cpp for instruction lists), and the
// printers of instruction code used by the diagnostic dumps
// (code_printers.cpp). A writer answers 2002 when its named file cannot be
// opened; without a name it writes to standard output.
#pragma once

#include <cstdio>

#include "stoch/spdata.h"

struct StoLPData;

// Language codes: 0 or below C, 2 VB, 3 Lua (model data only).
constexpr int SRC_LANG_C = 0, SRC_LANG_VB = 2, SRC_LANG_LUA = 3;
// Section mask bits.
constexpr int SRC_MODEL_DATA = 0x1, SRC_INSTRUCTIONS = 0x2;
constexpr int SRC_LP = 0x4, SRC_INTEGER = 0x8, SRC_QCP = 0x10, SRC_CONE = 0x20, SRC_SETS = 0x40, SRC_SC = 0x80,
              SRC_POSD = 0x100;
constexpr int SRC_ALL_SECTIONS = 0x1FD;  // a negative mask: model data with every section

// Model data: 0, 2010 a null model, 2029 an unsupported language, 2002.
int ZOV_srcDumpModelData(ZQmodel *model, const char *name, int mask, int lang);
int ZOV_srcDumpModelDataCC(ZQmodel *model, const char *name, int mask);
int ZOV_srcDumpModelDataVB(ZQmodel *model, const char *name, int mask);
int ZOV_srcDumpModelDataLua(ZQmodel *model, const char *name, int mask);

// Instruction lists: 0, 2010, 2009 without an instruction store, 2029, 2002.
int ZOV_srcDumpModelInstr(ZQmodel *model, const char *name, int lang);
int ZOV_srcDumpModelInstrCC(ZQmodel *model, const char *name);
int ZOV_srcDumpModelInstrVB(ZQmodel *model, const char *name);
// The C program into a fixed-name file of the working directory, opened
// without following a symbolic link (the core dump of the debug mask).
int sp_dump_instr_fixed(ZQmodel *model, const char *name);

// The arguments of one instruction-list load, as the C writer takes them.
struct InstrLoadArgs {
  int nCons = 0, nObjs = 0, nVars = 0, nNumbers = 0;
  const char *objSense = nullptr;     // [nObjs] 'L' minimize, 'G' maximize
  const char *conTypes = nullptr;     // [nCons]
  const char *varTypes = nullptr;     // [nVars] or null: every variable 'C'
  int objCodeLen = 0;                 // objective code words
  const int *objCode = nullptr;       // [objCodeLen]
  int conCodeLen = 0;                 // constraint code words
  const int *conCode = nullptr;       // [conCodeLen]
  const double *numbers = nullptr;    // [nNumbers]
  const int *objBeg = nullptr;        // [nObjs] begins in the objective code
  const int *conBeg = nullptr;        // [nCons + 1] begins in the constraint code, closing entry
  const int *objLen = nullptr;        // [nObjs]
  const int *conLen = nullptr;        // [nCons]
  const double *lower = nullptr;      // [nVars]
  const double *upper = nullptr;      // [nVars]
};
// Writes the C instruction-list program: 0, or 2002.
int ZOV_srcDumpModelInstrCC_Raw(const char *name, const InstrLoadArgs &a);
// The same from one code array holding the objective code, then the
// constraint code: the objective code ends at the second objective begin.
int ZOV_srcDumpModelInstrCC_IO(const char *name, InstrLoadArgs a, const int *code, int codeLen);
// The instruction core of the model's stochastic data as a C block that
// appends it with ZQaddInstruct: 0, 2010, 2309, 2002.
int ZOV_srcDumpCoreInstr(ZQmodel *model, const char *name);

// Instruction-code printers writing to the linear-SP dump file of `sp`.
// Coefficient k's expression: the highest stage of the parameters it
// pushes (0 for none), or -1 without a dump file.
int ZOV_WriteExprCode(SPData *sp, const StoLPData *sto, int k);
// A flat code array with its numbers; flags bit 0x1 reports every
// parameter push on standard output. 0, or -1 without a dump file.
int ZOV_WriteConsCode(SPData *sp, const int *code, int n, const double *numbers, int flags);
