// The AMD ordering and LDL' routines of SuiteSparse that the interior
// point, the sparse factor services and the matrix file checks call, each
// forwarding to the routine of the system library, which is opened on the
// first call. Only those paths reach them, so a program that links ours no
// longer loads them (and their common configuration library) at start.
extern "C" {
#include <amd.h>
#include <ldl.h>
}

#include "linalg/library_loader.h"

namespace {

constexpr char kAmdFile[] = "libamd.so.2", kAmdName[] = "AMD";
constexpr char kLdlFile[] = "libldl.so.2", kLdlName[] = "LDL";
using amd = lazy_library<kAmdFile, kAmdName>;
using ldl = lazy_library<kLdlFile, kLdlName>;

}  // namespace

extern "C" {

void amd_defaults(double Control[]) {
  static const auto f = amd::bound<decltype(&amd_defaults)>("amd_defaults");
  f(Control);
}

int amd_order(int n, const int Ap[], const int Ai[], int P[], double Control[], double Info[]) {
  static const auto f = amd::bound<decltype(&amd_order)>("amd_order");
  return f(n, Ap, Ai, P, Control, Info);
}

void ldl_symbolic(int n, int Ap[], int Ai[], int Lp[], int Parent[], int Lnz[], int Flag[], int P[],
                  int Pinv[]) {
  static const auto f = ldl::bound<decltype(&ldl_symbolic)>("ldl_symbolic");
  f(n, Ap, Ai, Lp, Parent, Lnz, Flag, P, Pinv);
}

int ldl_numeric(int n, int Ap[], int Ai[], double Ax[], int Lp[], int Parent[], int Lnz[], int Li[],
                double Lx[], double D[], double Y[], int Pattern[], int Flag[], int P[],
                int Pinv[]) {
  static const auto f = ldl::bound<decltype(&ldl_numeric)>("ldl_numeric");
  return f(n, Ap, Ai, Ax, Lp, Parent, Lnz, Li, Lx, D, Y, Pattern, Flag, P, Pinv);
}

void ldl_lsolve(int n, double X[], int Lp[], int Li[], double Lx[]) {
  static const auto f = ldl::bound<decltype(&ldl_lsolve)>("ldl_lsolve");
  f(n, X, Lp, Li, Lx);
}

void ldl_dsolve(int n, double X[], double D[]) {
  static const auto f = ldl::bound<decltype(&ldl_dsolve)>("ldl_dsolve");
  f(n, X, D);
}

void ldl_ltsolve(int n, double X[], int Lp[], int Li[], double Lx[]) {
  static const auto f = ldl::bound<decltype(&ldl_ltsolve)>("ldl_ltsolve");
  f(n, X, Lp, Li, Lx);
}

void ldl_perm(int n, double X[], double B[], int P[]) {
  static const auto f = ldl::bound<decltype(&ldl_perm)>("ldl_perm");
  f(n, X, B, P);
}

void ldl_permt(int n, double X[], double B[], int P[]) {
  static const auto f = ldl::bound<decltype(&ldl_permt)>("ldl_permt");
  f(n, X, B, P);
}

int ldl_valid_perm(int n, int P[], int Flag[]) {
  static const auto f = ldl::bound<decltype(&ldl_valid_perm)>("ldl_valid_perm");
  return f(n, P, Flag);
}

int ldl_valid_matrix(int n, int Ap[], int Ai[]) {
  static const auto f = ldl::bound<decltype(&ldl_valid_matrix)>("ldl_valid_matrix");
  return f(n, Ap, Ai);
}

}  // extern "C"
