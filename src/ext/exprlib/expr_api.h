// The C interface of the expression library libtarvoexpr: muParser's parser
// with the entry points the algebraic model reader needs (the parsed model as
// instruction lists, the variables in the order the parser met them). The
// library is built on its own (CMakeLists.txt here) and opened by name at run
// time; libtarvo64 only takes the function types from this header and calls
// the functions through the environment's binding record.
#pragma once

#include <cstddef>

extern "C" {

// Makes a variable slot for a name the parser meets; null refuses the name.
typedef double *(*mupFactoryFn)(const char *name, void *user);
// Allocator of the arrays mupGetMPIData hands back (the caller frees them).
typedef void *(*mupAllocFn)(size_t size);
// Told of every parse error, with the factory's user data.
typedef void (*mupErrorHandlerFn)(void *parser, void *user);

// Results of mupGetMPIData in *status.
enum {
  MUP_MPI_OK = 0,
  MUP_MPI_NO_EXPRESSION = 1,  // nothing set, or no objective statement
  MUP_MPI_NO_MEMORY = 2,
  MUP_MPI_NO_ORDER = 3,     // the order index is off: variables cannot be numbered
  MUP_MPI_SYNTAX = 4,       // an expression the parser refuses
  MUP_MPI_NOT_RELATION = 5  // a statement that is not a relation, or a term lists cannot hold
};

void *mupCreate(int baseType);
void mupRelease(void *parser);
const char *mupGetVersion(void *parser);
void mupSetExpr(void *parser, const char *expr);
void mupSetVarFactory(void *parser, mupFactoryFn factory, void *user, mupAllocFn alloc);
void mupSetArgSep(void *parser, char sep);
void mupSetDecSep(void *parser, char sep);
void mupSetErrorHandler(void *parser, mupErrorHandlerFn handler);
// Numbers the variables in the order the parser meets them (needed by
// mupGetMPIData and the two order queries).
void mupEnableOrderInex(void *parser, int on);
int mupGetVarOrderByName(void *parser, const char *name);   // -1 when unknown
const char *mupGetVarNameByOrder(void *parser, int order);  // null when out of range

// Parses the expression: statements separated by the argument separator,
// each optionally labelled "name:", the first the objective written as a
// relation with 0 ("<" minimise, ">" maximise), the others constraints
// "lhs rel rhs" (<=, <, >=, >, ==), kept as the code of lhs - rhs with the
// row type L, G or E. A blank between two terms stands for a product.
// Variables are typed C with bounds 0 and 1e30 and start value 0. Every
// array is allocated with the factory's allocator (malloc when none).
void mupGetMPIData(void *parser, int *nObjs, int *nRows, int *nVars, int **objSense, char **rowType,
                   char **varType, int **objBeg, int **objLen, int **rowBeg, int **rowLen,
                   int **code, int *codeLen, double **nums, int *numCount, double **varVal,
                   double **lower, double **upper, int *status);

double mupEval(void *parser);
double *mupEvalMulti(void *parser, int *count);
int mupError(void *parser);  // the error flag, cleared by reading it
void mupErrorReset(void *parser);
const char *mupGetErrorMsg(void *parser);
const char *mupGetErrorToken(void *parser);
int mupGetErrorCode(void *parser);
int mupGetErrorPos(void *parser);
int mupGetExprVarNum(void *parser);
int mupGetVarNum(void *parser);
void mupGetExprVar(void *parser, unsigned index, const char **name, double **slot);
void mupGetVar(void *parser, unsigned index, const char **name, double **slot);
void mupDefineVar(void *parser, const char *name, double *slot);
void mupDefineConst(void *parser, const char *name, double value);
void mupRemoveVar(void *parser, const char *name);
void mupClearVar(void *parser);
void mupClearConst(void *parser);

}  // extern "C"
