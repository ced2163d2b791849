// Fortran-callable forms of the main interface functions. Fortran passes
// every argument by reference and links lower-case names with a trailing
// underscore: each wrapper reads the handles and scalar inputs through their
// addresses and passes arrays, texts and outputs on unchanged. The wrappers
// are internal symbols of the library, not part of the exported interface.
#include <cstddef>
#include <type_traits>
#include <utility>

#include "env/env.h"
#include "tarvo.h"

namespace {

// Bit i of Mask set: argument i (from 0) is read through its address.
template <typename T>
T take(void *p, bool deref) {
  if constexpr (std::is_pointer_v<T>) {
    return deref ? *static_cast<T *>(p) : reinterpret_cast<T>(p);
  } else {
    return *static_cast<T *>(p);
  }
}

template <typename Fn>
struct Sig;
template <typename R, typename... A>
struct Sig<R (*)(A...)> {
  using Ret = R;
  static constexpr size_t N = sizeof...(A);
  template <R (*f)(A...), unsigned Mask, size_t... I>
  static R call(void **args, std::index_sequence<I...>) {
    return f(take<A>(args[I], (Mask >> I) & 1u)...);
  }
};

template <auto f, unsigned Mask>
auto forward(void **args) {
  using S = Sig<decltype(f)>;
  return S::template call<f, Mask>(args, std::make_index_sequence<S::N>{});
}

constexpr unsigned at(int pos) { return 1u << (pos - 1); }  // positions from 1

}  // namespace

#define ZQF_ARGS16                                                                          \
  void *a1, void *a2, void *a3, void *a4, void *a5, void *a6, void *a7, void *a8, void *a9, \
      void *a10, void *a11, void *a12, void *a13, void *a14, void *a15, void *a16
#define ZQF_LIST16 a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16

// Each wrapper accepts up to 16 addresses; the target reads as many as it has.
#define ZQF_WRAP(wname, target, mask)      \
  extern "C" auto wname(ZQF_ARGS16) {      \
    void *args[] = {ZQF_LIST16};           \
    return forward<&target, (mask)>(args); \
  }

ZQF_WRAP(zqcreateenv_, ZQcreateEnv, 0)
ZQF_WRAP(zqcreatemodel_, ZQcreateModel, at(1))
ZQF_WRAP(zqdeleteenv_, ZQdeleteEnv, 0)
ZQF_WRAP(zqdeletemodel_, ZQdeleteModel, 0)
ZQF_WRAP(zqreadmpsfile_, ZQreadMPSFile, at(1) | at(3))
ZQF_WRAP(zqwritempsfile_, ZQwriteMPSFile, at(1) | at(3))
ZQF_WRAP(zqwritedualmpsfile_, ZQwriteDualMPSFile, at(1) | at(3) | at(4))
ZQF_WRAP(zqwritesolution_, ZQwriteSolution, at(1))
ZQF_WRAP(zqsetmodeldouparameter_, ZQsetModelDouParameter, at(1) | at(2) | at(3))
ZQF_WRAP(zqgetmodeldouparameter_, ZQgetModelDouParameter, at(1) | at(2))
ZQF_WRAP(zqsetmodelintparameter_, ZQsetModelIntParameter, at(1) | at(2) | at(3))
ZQF_WRAP(zqgetmodelintparameter_, ZQgetModelIntParameter, at(1) | at(2))
ZQF_WRAP(zqsetenvdouparameter_, ZQsetEnvDouParameter, at(1) | at(2) | at(3))
ZQF_WRAP(zqgetenvdouparameter_, ZQgetEnvDouParameter, at(1) | at(2))
ZQF_WRAP(zqsetenvintparameter_, ZQsetEnvIntParameter, at(1) | at(2) | at(3))
ZQF_WRAP(zqgetenvintparameter_, ZQgetEnvIntParameter, at(1) | at(2))
ZQF_WRAP(zqloadlpdata_, ZQloadLPData, at(1) | at(2) | at(3) | at(4) | at(5) | at(9))
ZQF_WRAP(zqloadvartype_, ZQloadVarType, at(1))
ZQF_WRAP(zqgetlpdata_, ZQgetLPData, at(1))
ZQF_WRAP(zqgetqcdata_, ZQgetQCData, at(1))
ZQF_WRAP(zqgetqcdatai_, ZQgetQCDatai, at(1) | at(2))
ZQF_WRAP(zqgetvartype_, ZQgetVarType, at(1))
ZQF_WRAP(zqgetnamedata_, ZQgetNameData, at(1))
ZQF_WRAP(zqgetlpvariabledataj_, ZQgetLPVariableDataj, at(1) | at(2))
ZQF_WRAP(zqgetvariablenamej_, ZQgetVariableNamej, at(1) | at(2))
ZQF_WRAP(zqgetvariableindex_, ZQgetVariableIndex, at(1))
ZQF_WRAP(zqgetconstraintnamei_, ZQgetConstraintNamei, at(1) | at(2))
ZQF_WRAP(zqgetconstraintindex_, ZQgetConstraintIndex, at(1))
ZQF_WRAP(zqgetconstraintdatai_, ZQgetConstraintDatai, at(1) | at(2))
ZQF_WRAP(zqgetlpconstraintdatai_, ZQgetLPConstraintDatai, at(1) | at(2))
ZQF_WRAP(zqgetnlpdata_, ZQgetNLPData, at(1))
ZQF_WRAP(zqgetnlpconstraintdatai_, ZQgetNLPConstraintDatai, at(1) | at(2))
ZQF_WRAP(zqgetnlpvariabledataj_, ZQgetNLPVariableDataj, at(1) | at(2))
ZQF_WRAP(zqgetnlpobjectivedata_, ZQgetNLPObjectiveData, at(1))
ZQF_WRAP(zqaddconstraints_, ZQaddConstraints, at(1) | at(2))
ZQF_WRAP(zqaddvariables_, ZQaddVariables, at(1) | at(2))
ZQF_WRAP(zqmodifylowerbounds_, ZQmodifyLowerBounds, at(1) | at(2))
ZQF_WRAP(zqmodifyupperbounds_, ZQmodifyUpperBounds, at(1) | at(2))
ZQF_WRAP(zqmodifyrhs_, ZQmodifyRHS, at(1) | at(2))
ZQF_WRAP(zqmodifyobjective_, ZQmodifyObjective, at(1) | at(2))
ZQF_WRAP(zqmodifyobjconstant_, ZQmodifyObjConstant, at(1) | at(2))
ZQF_WRAP(zqmodifyaj_, ZQmodifyAj, at(1) | at(2) | at(3))
ZQF_WRAP(zqmodifyconstrainttype_, ZQmodifyConstraintType, at(1) | at(2))
ZQF_WRAP(zqmodifyvariabletype_, ZQmodifyVariableType, at(1) | at(2))
ZQF_WRAP(zqgetiis_, ZQgetIIS, at(1))
ZQF_WRAP(zqgetius_, ZQgetIUS, at(1))
ZQF_WRAP(zqgetblockstructure_, ZQgetBlockStructure, at(1))
ZQF_WRAP(zqsetenvlogfunc_, ZQsetEnvLogfunc, at(1) | at(2))
ZQF_WRAP(zqsetmodellogfunc_, ZQsetModelLogfunc, at(1) | at(2))
ZQF_WRAP(zqfreesolvermemory_, ZQfreeSolverMemory, at(1))
ZQF_WRAP(zqfreehashmemory_, ZQfreeHashMemory, at(1))
ZQF_WRAP(zqfreesolutionmemory_, ZQfreeSolutionMemory, at(1))
ZQF_WRAP(zqfreemipsolutionmemory_, ZQfreeMIPSolutionMemory, at(1))
ZQF_WRAP(zqfreegopsolutionmemory_, ZQfreeGOPSolutionMemory, at(1))
ZQF_WRAP(zqgeterrormessage_, ZQgetErrorMessage, at(1) | at(2))

// Cone names are never loaded through this form: the ninth argument is null.
extern "C" int zqloadnamedata_(ZQF_ARGS16) {
  void *args[] = {ZQF_LIST16};
  args[8] = nullptr;
  return forward<&ZQloadNameData, at(1)>(args);
}
