// The analytics relay's members that do more than forward, written by hand:
// the environment getters of simulations, performance statistics, assets,
// fields and tables, which give back the solver environment stored in the
// object's analytics environment; the network constructors, which report a
// missing library through their error argument; ZQmelvuPrintLog, which
// formats its list here and hands the analytics library the finished text;
// and the two members whose argument lists only the analytics library
// knows, which are register-preserving jumps.
#include <cstdarg>
#include <cstdio>

#include "ext/analytics/melvu_relay.h"

namespace tarvo_melvu {

// Longest text ZQmelvuPrintLog passes on (terminating zero included);
// longer texts are cut.
constexpr int kPrintLogTextSize = 4096;

namespace {

// The solver environment attached to an analytics environment.
void *solver_env_of(void *analyticsEnv) { return ZVgetEnvQtApp(analyticsEnv); }

// A network constructor's miss: 2084 through the error argument while no
// library is loaded; a function the library lacks leaves it as it was.
void *network_miss(int *err) {
  if (err && !melvu_relay()) *err = kMissNoLibrary;
  return nullptr;
}

template <class Fn>
Fn bound(int entry, const char *symbol) {
  return reinterpret_cast<Fn>(melvu_entry_point(entry, symbol));
}

}  // namespace

// ---- environment getters ----
void *ZVsimGetEnv(void *a1, void *a2) {
  auto f = bound<void *(*)(void *, void *)>(MELVU_ZVsimGetEnv, "ZVsimGetEnv");
  return f ? solver_env_of(f(a1, a2)) : nullptr;
}

void *ZVpstatEnv(void *a1) {
  auto f = bound<void *(*)(void *)>(MELVU_ZVpstatEnv, "ZVpstatEnv");
  return f ? solver_env_of(f(a1)) : nullptr;
}

void *ZVassetGetEnv(void *a1, void *a2) {
  auto f = bound<void *(*)(void *, void *)>(MELVU_ZVassetGetEnv, "ZVassetGetEnv");
  return f ? solver_env_of(f(a1, a2)) : nullptr;
}

// The field and table getters store 19055 through their error argument when
// their own function cannot be bound.
void *ZVfieldGetEnv(void *a1, int *a2) {
  auto f = bound<void *(*)(void *, int *)>(MELVU_ZVfieldGetEnv, "ZVfieldGetEnv");
  if (!f) {
    if (a2) *a2 = kMissInt;
    return nullptr;
  }
  return solver_env_of(f(a1, a2));
}

void *ZVtableGetEnv(void *a1, int *a2) {
  auto f = bound<void *(*)(void *, int *)>(MELVU_ZVtableGetEnv, "ZVtableGetEnv");
  if (!f) {
    if (a2) *a2 = kMissInt;
    return nullptr;
  }
  return solver_env_of(f(a1, a2));
}

// ---- network constructors ----
void *ZVannNew(void *a1, int a2, void *a3, int *a4) {
  auto f = bound<void *(*)(void *, int, void *, int *)>(MELVU_ZVannNew, "ZVannNew");
  return f ? f(a1, a2, a3, a4) : network_miss(a4);
}

void *ZVannLoad(void *a1, void *a2, int *a3) {
  auto f = bound<void *(*)(void *, void *, int *)>(MELVU_ZVannLoad, "ZVannLoad");
  return f ? f(a1, a2, a3) : network_miss(a3);
}

void *ZVannLoadJson(void *a1, void *a2, int *a3) {
  auto f = bound<void *(*)(void *, void *, int *)>(MELVU_ZVannLoadJson, "ZVannLoadJson");
  return f ? f(a1, a2, a3) : network_miss(a3);
}

void *ZVannLoadJsonStream(void *a1, void *a2, int *a3) {
  auto f =
      bound<void *(*)(void *, void *, int *)>(MELVU_ZVannLoadJsonStream, "ZVannLoadJsonStream");
  return f ? f(a1, a2, a3) : network_miss(a3);
}

void *ZVannMate(void *a1, void *a2, void *a3, int *a4, double a5, double a6) {
  auto f = bound<void *(*)(void *, void *, void *, int *, double, double)>(MELVU_ZVannMate,
                                                                           "ZVannMate");
  return f ? f(a1, a2, a3, a4, a5, a6) : network_miss(a4);
}

}  // namespace tarvo_melvu

// ---- the formatted log line ----
// The caller's values are formatted into a bounded buffer here, and the
// analytics library gets the text as the one value of a "%s" format, so no
// caller's text is read by the library as a format.
extern "C" ZQ_API int ZQmelvuPrintLog(void *a1, int a2, const char *a3, ...) {
  char text[tarvo_melvu::kPrintLogTextSize] = {};
  if (a3) {
    va_list ap;
    va_start(ap, a3);
    std::vsnprintf(text, sizeof text, a3, ap);
    va_end(ap);
  }
  return tarvo_melvu::ZVenvPrintLog(a1, a2, "%s", text);
}

// ---- members with an open argument list ----
// The wrapper jumps to its stub; the stub saves every argument register
// (and %al, the vector count of a variadic call), binds the entry point,
// restores them and jumps to the analytics function with the caller's stack
// as it came, or returns when it cannot be bound (these members have no
// result).
extern "C" __attribute__((visibility("hidden"))) void *tarvo_melvu_open_entry_point(
    int entry, const char *symbol) {
  return tarvo_melvu::melvu_entry_point(entry, symbol);
}

#define MELVU_STR2(x) #x
#define MELVU_STR(x) MELVU_STR2(x)
#define MELVU_OPEN_SHAPE(index, stub, wrapper)                                          \
  asm(".text\n"                                                                         \
      ".globl " #wrapper "\n"                                                           \
      ".type " #wrapper ", @function\n" #wrapper ":\n"                                  \
      "  jmp tarvo_melvu_" #stub "\n"                                                   \
      ".size " #wrapper ", .-" #wrapper "\n"                                            \
      ".globl tarvo_melvu_" #stub "\n"                                                  \
      ".hidden tarvo_melvu_" #stub "\n"                                                 \
      ".type tarvo_melvu_" #stub ", @function\n"                                        \
      "tarvo_melvu_" #stub ":\n"                                                        \
      "  pushq %rdi\n  pushq %rsi\n  pushq %rdx\n  pushq %rcx\n"                        \
      "  pushq %r8\n  pushq %r9\n  pushq %rax\n"                                        \
      "  subq $128, %rsp\n"                                                             \
      "  movdqu %xmm0, 0(%rsp)\n  movdqu %xmm1, 16(%rsp)\n"                             \
      "  movdqu %xmm2, 32(%rsp)\n  movdqu %xmm3, 48(%rsp)\n"                            \
      "  movdqu %xmm4, 64(%rsp)\n  movdqu %xmm5, 80(%rsp)\n"                            \
      "  movdqu %xmm6, 96(%rsp)\n  movdqu %xmm7, 112(%rsp)\n"                           \
      "  movl $" MELVU_STR(index) ", %edi\n"                                            \
      "  leaq .Lmelvu_name_" #stub "(%rip), %rsi\n"                                     \
      "  call tarvo_melvu_open_entry_point\n"                                           \
      "  movq %rax, %r11\n"                                                             \
      "  movdqu 0(%rsp), %xmm0\n  movdqu 16(%rsp), %xmm1\n"                             \
      "  movdqu 32(%rsp), %xmm2\n  movdqu 48(%rsp), %xmm3\n"                            \
      "  movdqu 64(%rsp), %xmm4\n  movdqu 80(%rsp), %xmm5\n"                            \
      "  movdqu 96(%rsp), %xmm6\n  movdqu 112(%rsp), %xmm7\n"                           \
      "  addq $128, %rsp\n"                                                             \
      "  popq %rax\n  popq %r9\n  popq %r8\n  popq %rcx\n"                              \
      "  popq %rdx\n  popq %rsi\n  popq %rdi\n"                                         \
      "  testq %r11, %r11\n"                                                            \
      "  jz 1f\n"                                                                       \
      "  jmp *%r11\n"                                                                   \
      "1:\n  ret\n"                                                                     \
      ".size tarvo_melvu_" #stub ", .-tarvo_melvu_" #stub "\n"                          \
      ".pushsection .rodata\n"                                                            \
      ".Lmelvu_name_" #stub ":\n  .asciz \"" #stub "\"\n"                               \
      ".popsection\n");
#include "melvu_open_shapes.inc"
#undef MELVU_OPEN_SHAPE
