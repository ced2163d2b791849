// Fortran-callable forms of the main interface functions. Fortran passes
// every argument by reference and links lower-case names with a trailing
// underscore: each wrapper reads the handles and scalar inputs through their
// addresses and passes arrays, texts and outputs on unchanged. The wrappers
// are internal symbols of the library, not part of the exported interface.
//
// Every wrapper has one form: kMaxAddresses untyped addresses, of which the
// target reads as many as it takes. The mask of a wrapper lists the
// positions (from 1) read through their address; the compile-time checks
// below hold each row of the table to its target's signature, so a target
// with more arguments than the form passes, a scalar input left out of the
// mask or a mask bit past the last argument does not build.
#include <cstddef>
#include <type_traits>
#include <utility>

#include "env/env.h"
#include "env/subsystem_hooks.h"
#include "tarvo.h"

namespace {

// Addresses every wrapper accepts: the widest target, ZQloadInstruct, takes 19.
constexpr std::size_t kMaxAddresses = 19;

// One argument of the target: scalars always come through their address,
// pointers (handles, callbacks, user data) only when the mask says so.
template <typename T>
T take(void *p, bool deref) {
  if constexpr (std::is_pointer_v<T>) {
    return deref ? *static_cast<T *>(p) : reinterpret_cast<T>(p);
  } else {
    return *static_cast<T *>(p);
  }
}

// Whether a mask fits the argument list A: every scalar argument marked,
// no bit at or past the argument count.
template <typename... A>
constexpr bool mask_fits(unsigned mask) {
  constexpr bool scalar[] = {false, std::is_arithmetic_v<A>...};
  for (std::size_t i = 0; i < sizeof...(A); ++i)
    if (scalar[i + 1] && !((mask >> i) & 1u)) return false;
  return (mask >> sizeof...(A)) == 0;
}

template <typename Fn>
struct Sig;
template <typename R, typename... A>
struct Sig<R (*)(A...)> {
  static constexpr std::size_t N = sizeof...(A);
  template <unsigned Mask>
  static constexpr bool fits = mask_fits<A...>(Mask);
  template <R (*f)(A...), unsigned Mask, std::size_t... I>
  static R call(void **args, std::index_sequence<I...>) {
    return f(take<A>(args[I], (Mask >> I) & 1u)...);
  }
};

template <auto f, unsigned Mask>
auto forward(void **args) {
  using S = Sig<decltype(f)>;
  static_assert(S::N <= kMaxAddresses, "the target takes more addresses than the form passes");
  static_assert(S::template fits<Mask>, "the address mask does not fit the target's arguments");
  return S::template call<f, Mask>(args, std::make_index_sequence<S::N>{});
}

constexpr unsigned at(int pos) { return 1u << (pos - 1); }  // positions from 1

// The global solver is reached through the hook table until it is built;
// without it the call answers "not supported".
int solve_gop_hook(ZQmodel *model, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!subsystem_hooks.solve_gop) return ZQERR_NOT_SUPPORTED;
  return subsystem_hooks.solve_gop(model, status);
}

}  // namespace

#define ZQF_ARGS                                                                            \
  void *a1, void *a2, void *a3, void *a4, void *a5, void *a6, void *a7, void *a8, void *a9, \
      void *a10, void *a11, void *a12, void *a13, void *a14, void *a15, void *a16, void *a17, \
      void *a18, void *a19
#define ZQF_LIST a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19

#define ZQF_WRAP(wname, target, mask)                                 \
  extern "C" auto wname(ZQF_ARGS) {                                   \
    void *args[] = {ZQF_LIST};                                        \
    static_assert(sizeof(args) / sizeof(args[0]) == kMaxAddresses); \
    return forward<&target, (mask)>(args);                            \
  }

// Environment and model life cycle.
ZQF_WRAP(zqcreateenv_, ZQcreateEnv, 0)
ZQF_WRAP(zqcreatemodel_, ZQcreateModel, at(1))
ZQF_WRAP(zqdeleteenv_, ZQdeleteEnv, 0)
ZQF_WRAP(zqdeletemodel_, ZQdeleteModel, 0)
ZQF_WRAP(zqgetversioninfo_, ZQgetVersionInfo, 0)

// Model and solution files.
ZQF_WRAP(zqreadmpsfile_, ZQreadMPSFile, at(1) | at(3))
ZQF_WRAP(zqwritempsfile_, ZQwriteMPSFile, at(1) | at(3))
ZQF_WRAP(zqreadtarvofile_, ZQreadTARVOFile, at(1))
ZQF_WRAP(zqwritetarvofile_, ZQwriteTARVOFile, at(1))
ZQF_WRAP(zqwritemeskafile_, ZQwriteMESKAFile, at(1))
ZQF_WRAP(zqwritedualmpsfile_, ZQwriteDualMPSFile, at(1) | at(3) | at(4))
ZQF_WRAP(zqwritedualtarvofile_, ZQwriteDualTARVOFile, at(1) | at(3))
ZQF_WRAP(zqwritesolution_, ZQwriteSolution, at(1))
ZQF_WRAP(zqreadmpifile_, ZQreadMPIFile, at(1))

// Parameters.
ZQF_WRAP(zqsetmodeldouparameter_, ZQsetModelDouParameter, at(1) | at(2) | at(3))
ZQF_WRAP(zqgetmodeldouparameter_, ZQgetModelDouParameter, at(1) | at(2))
ZQF_WRAP(zqsetmodelintparameter_, ZQsetModelIntParameter, at(1) | at(2) | at(3))
ZQF_WRAP(zqgetmodelintparameter_, ZQgetModelIntParameter, at(1) | at(2))
ZQF_WRAP(zqsetenvdouparameter_, ZQsetEnvDouParameter, at(1) | at(2) | at(3))
ZQF_WRAP(zqgetenvdouparameter_, ZQgetEnvDouParameter, at(1) | at(2))
ZQF_WRAP(zqsetenvintparameter_, ZQsetEnvIntParameter, at(1) | at(2) | at(3))
ZQF_WRAP(zqgetenvintparameter_, ZQgetEnvIntParameter, at(1) | at(2))

// Loading model data.
ZQF_WRAP(zqloadlpdata_, ZQloadLPData, at(1) | at(2) | at(3) | at(4) | at(5) | at(9))
ZQF_WRAP(zqloadqcdata_, ZQloadQCData, at(1) | at(2))
ZQF_WRAP(zqloadvartype_, ZQloadVarType, at(1))
ZQF_WRAP(zqloadnlpdata_, ZQloadNLPData, at(1) | at(6))
ZQF_WRAP(zqloadinstruct_, ZQloadInstruct, at(1) | at(2) | at(3) | at(4) | at(5) | at(10))
ZQF_WRAP(zqloadbasis_, ZQloadBasis, at(1))
ZQF_WRAP(zqloadvarpriorities_, ZQloadVarPriorities, at(1))
ZQF_WRAP(zqreadvarpriorities_, ZQreadVarPriorities, at(1))
ZQF_WRAP(zqloadvarstartpoint_, ZQloadVarStartPoint, at(1))
ZQF_WRAP(zqreadvarstartpoint_, ZQreadVarStartPoint, at(1))
ZQF_WRAP(zqloadblockstructure_, ZQloadBlockStructure, at(1) | at(2) | at(5))

// Solving.
ZQF_WRAP(zqoptimize_, ZQoptimize, at(1) | at(2))
ZQF_WRAP(zqsolvemip_, ZQsolveMIP, at(1))
ZQF_WRAP(zqsolvegop_, solve_gop_hook, at(1))

// Solutions and information.
ZQF_WRAP(zqgetinfo_, ZQgetInfo, at(1) | at(2))
ZQF_WRAP(zqgetprimalsolution_, ZQgetPrimalSolution, at(1))
ZQF_WRAP(zqgetdualsolution_, ZQgetDualSolution, at(1))
ZQF_WRAP(zqgetreducedcosts_, ZQgetReducedCosts, at(1))
ZQF_WRAP(zqgetslacks_, ZQgetSlacks, at(1))
ZQF_WRAP(zqgetbasis_, ZQgetBasis, at(1))
ZQF_WRAP(zqgetmipprimalsolution_, ZQgetMIPPrimalSolution, at(1))
ZQF_WRAP(zqgetmipdualsolution_, ZQgetMIPDualSolution, at(1))
ZQF_WRAP(zqgetmipreducedcosts_, ZQgetMIPReducedCosts, at(1))
ZQF_WRAP(zqgetmipslacks_, ZQgetMIPSlacks, at(1))
ZQF_WRAP(zqgetmipbasis_, ZQgetMIPBasis, at(1))

// Model data queries.
ZQF_WRAP(zqgetlpdata_, ZQgetLPData, at(1))
ZQF_WRAP(zqgetqcdata_, ZQgetQCData, at(1))
ZQF_WRAP(zqgetqcdatai_, ZQgetQCDatai, at(1) | at(2))
ZQF_WRAP(zqgetvartype_, ZQgetVarType, at(1))
ZQF_WRAP(zqgetvarstartpoint_, ZQgetVarStartPoint, at(1))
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
ZQF_WRAP(zqgetdualmodel_, ZQgetDualModel, at(1) | at(2))

// Model edits.
ZQF_WRAP(zqaddconstraints_, ZQaddConstraints, at(1) | at(2))
ZQF_WRAP(zqaddvariables_, ZQaddVariables, at(1) | at(2))
ZQF_WRAP(zqdeleteconstraints_, ZQdeleteConstraints, at(1) | at(2))
ZQF_WRAP(zqdeletevariables_, ZQdeleteVariables, at(1) | at(2))
ZQF_WRAP(zqdeleteqcterms_, ZQdeleteQCterms, at(1) | at(2))
ZQF_WRAP(zqmodifylowerbounds_, ZQmodifyLowerBounds, at(1) | at(2))
ZQF_WRAP(zqmodifyupperbounds_, ZQmodifyUpperBounds, at(1) | at(2))
ZQF_WRAP(zqmodifyrhs_, ZQmodifyRHS, at(1) | at(2))
ZQF_WRAP(zqmodifyobjective_, ZQmodifyObjective, at(1) | at(2))
ZQF_WRAP(zqmodifyobjconstant_, ZQmodifyObjConstant, at(1) | at(2))
ZQF_WRAP(zqmodifyaj_, ZQmodifyAj, at(1) | at(2) | at(3))
ZQF_WRAP(zqmodifyconstrainttype_, ZQmodifyConstraintType, at(1) | at(2))
ZQF_WRAP(zqmodifyvariabletype_, ZQmodifyVariableType, at(1) | at(2))

// Ranges, bounds and structure analysis.
ZQF_WRAP(zqgetconstraintranges_, ZQgetConstraintRanges, at(1))
ZQF_WRAP(zqgetobjectiveranges_, ZQgetObjectiveRanges, at(1))
ZQF_WRAP(zqgetboundranges_, ZQgetBoundRanges, at(1))
ZQF_WRAP(zqgetbestbounds_, ZQgetBestBounds, at(1))
ZQF_WRAP(zqfindblockstructure_, ZQfindBlockStructure, at(1) | at(2) | at(3))
ZQF_WRAP(zqfindiis_, ZQfindIIS, at(1) | at(2))
ZQF_WRAP(zqfindius_, ZQfindIUS, at(1) | at(2))
ZQF_WRAP(zqwriteiis_, ZQwriteIIS, at(1))
ZQF_WRAP(zqwriteius_, ZQwriteIUS, at(1))
ZQF_WRAP(zqgetiis_, ZQgetIIS, at(1))
ZQF_WRAP(zqgetius_, ZQgetIUS, at(1))
ZQF_WRAP(zqgetblockstructure_, ZQgetBlockStructure, at(1))

// Basis solves and function evaluation.
// The input count of the sparse solves is a scalar like any other and is
// read through its address (passing the address itself as the count would
// read the input arrays out of bounds).
ZQF_WRAP(zqdobtran_, ZQdoBTRAN, at(1) | at(2))
ZQF_WRAP(zqdoftran_, ZQdoFTRAN, at(1) | at(2))
ZQF_WRAP(zqcalcobjfunc_, ZQcalcObjFunc, at(1))
ZQF_WRAP(zqcalcconfunc_, ZQcalcConFunc, at(1) | at(2))
ZQF_WRAP(zqcalcobjgrad_, ZQcalcObjGrad, at(1) | at(3))
ZQF_WRAP(zqcalccongrad_, ZQcalcConGrad, at(1) | at(2) | at(4))
ZQF_WRAP(zqexecuteinstruct_, ZQexecuteInstruct,
         at(1) | at(2) | at(3) | at(4) | at(5) | at(6) | at(7))

// Callbacks.
ZQF_WRAP(zqsetcallback_, ZQsetCallback, at(1) | at(2) | at(3))
ZQF_WRAP(zqsetmipcallback_, ZQsetMIPCallback, at(1) | at(2) | at(3))
ZQF_WRAP(zqgetcallbackinfo_, ZQgetCallbackInfo, at(1) | at(2) | at(3))
ZQF_WRAP(zqgetmipcallbackinfo_, ZQgetMIPCallbackInfo, at(1) | at(2))
ZQF_WRAP(zqsetgradcalc_, ZQsetGradcalc, at(1) | at(2) | at(4))
ZQF_WRAP(zqsetfuncalc_, ZQsetFuncalc, at(1) | at(2))
ZQF_WRAP(zqsetenvlogfunc_, ZQsetEnvLogfunc, at(1) | at(2))
ZQF_WRAP(zqsetmodellogfunc_, ZQsetModelLogfunc, at(1) | at(2))

// Memory release and errors.
ZQF_WRAP(zqfreesolvermemory_, ZQfreeSolverMemory, at(1))
ZQF_WRAP(zqfreehashmemory_, ZQfreeHashMemory, at(1))
ZQF_WRAP(zqfreesolutionmemory_, ZQfreeSolutionMemory, at(1))
ZQF_WRAP(zqfreemipsolutionmemory_, ZQfreeMIPSolutionMemory, at(1))
ZQF_WRAP(zqfreegopsolutionmemory_, ZQfreeGOPSolutionMemory, at(1))
ZQF_WRAP(zqgeterrorrowindex_, ZQgetErrorRowIndex, at(1))
ZQF_WRAP(zqgetfileerror_, ZQgetFileError, at(1))
ZQF_WRAP(zqgeterrormessage_, ZQgetErrorMessage, at(1) | at(2))

// Cone names are never loaded through this form: the ninth argument is null.
extern "C" int zqloadnamedata_(ZQF_ARGS) {
  void *args[] = {ZQF_LIST};
  args[8] = nullptr;
  return forward<&ZQloadNameData, at(1)>(args);
}
