// Definition calls of the local nonlinear solver kit: the control vector's
// size and preparation, and one setter per size, limit and callback. Each
// setter answers 0, or 1 when the vector was not prepared or the value is
// out of range, so that a caller can sum the results.
#include <cstring>
#include <new>

#include "platform/coi/coi_control.h"

namespace {

// Turns an int array owned by the caller into a CoiControl record and fills it one field at a
// time. coidef_ini_ has to come first, because the setters reach the record through coi_control,
// which answers null until the magic number is in place. Values are range-checked before they are
// stored, so a refused call leaves the earlier setting as it was. coi_solve_ then passes the same
// record to coi_run.
constexpr int kCoiVectorInts = static_cast<int>((sizeof(CoiControl) + sizeof(int) - 1) / sizeof(int));

// Callbacks go through here unchecked: a null one is stored like any other and clears its slot.
template <typename T, typename V>
int set_field(int *cntvect, T CoiControl::*field, V value) {
  CoiControl *c = coi_control(cntvect);
  if (!c) return 1;
  c->*field = static_cast<T>(value);
  return 0;
}

// The bound is inclusive, so a value equal to least is stored.
int set_count(int *cntvect, int CoiControl::*field, const int *v, int least) {
  if (!v || *v < least) return 1;
  return set_field(cntvect, field, *v);
}

// The flag's value is never read or kept; only a null pointer or an unprepared vector gives 1.
int set_flag(int *cntvect, const int *v) { return (v && coi_control(cntvect)) ? 0 : 1; }

}  // namespace

// Reads the record's first int even when the vector is unprepared, so the storage must already
// exist.
CoiControl *coi_control(int *cntvect) {
  if (!cntvect) return nullptr;
  auto *c = reinterpret_cast<CoiControl *>(cntvect);
  return c->magic == kCoiMagic ? c : nullptr;
}

extern "C" {

// Rounded up to whole ints; a record of 176 bytes with 4-byte ints needs 44.
int coidef_size_() { return kCoiVectorInts; }

int coidef_ini_(int *cntvect) {
  if (!cntvect) return 1;
  // Value-initialisation zeroes sizes and callbacks, so a repeated call discards all earlier
  // definitions.
  auto *c = new (cntvect) CoiControl{};
  c->magic = kCoiMagic;
  c->optdir = -1;
  // The largest 32-bit int, in effect no limit.
  c->itlim = 2147483647;
  c->errlim = 2147483647;
  c->fvinclin = 1;
  // About 317 years in seconds.
  c->reslim = 1e10;
  c->workfactor = 1.0;
  return 0;
}

int coidef_numvar_(int *v, const int *n) { return set_count(v, &CoiControl::n, n, 0); }
// At least 1, since the objective counts as a constraint.
int coidef_numcon_(int *v, const int *m) { return set_count(v, &CoiControl::m, m, 1); }
int coidef_numnz_(int *v, const int *nz) { return set_count(v, &CoiControl::nz, nz, 0); }
int coidef_numnlnz_(int *v, const int *nl) { return set_count(v, &CoiControl::nlnz, nl, 0); }
int coidef_base_(int *v, const int *b) {
  return (b && *b == 0) ? set_field(v, &CoiControl::base, 0) : 1;
}
int coidef_optdir_(int *v, const int *d) {
  return (d && (*d == 1 || *d == -1)) ? set_field(v, &CoiControl::optdir, *d) : 1;
}
int coidef_objcon_(int *v, const int *k) { return set_count(v, &CoiControl::objcon, k, 0); }
// Negative limits are accepted too, as anything at or below 0 stops before the first iteration.
int coidef_itlim_(int *v, const int *it) {
  return it ? set_field(v, &CoiControl::itlim, *it) : 1;
}
int coidef_errlim_(int *v, const int *e) { return set_count(v, &CoiControl::errlim, e, 0); }
int coidef_stdout_(int *v, const int *f) { return set_flag(v, f); }
int coidef_inistat_(int *v, const int *f) { return set_flag(v, f); }
int coidef_fvforall_(int *v, const int *f) { return set_flag(v, f); }
int coidef_fvinclin_(int *v, const int *f) {
  return (f && *f == 1) ? set_field(v, &CoiControl::fvinclin, 1) : 1;
}
int coidef_emptyrow_(int *v, const int *f) { return set_flag(v, f); }
int coidef_emptycol_(int *v, const int *f) { return set_flag(v, f); }
int coidef_discont_(int *v, const int *f) { return set_flag(v, f); }
int coidef_debug2d_(int *v, const int *f) { return set_flag(v, f); }
// The comparison also turns away NaN.
int coidef_reslim_(int *v, const double *s) {
  return (s && *s > 0) ? set_field(v, &CoiControl::reslim, *s) : 1;
}
int coidef_debugfv_(int *v, const int *f) { return set_flag(v, f); }
int coidef_maxsup_(int *v, const int *s) { return set_count(v, &CoiControl::maxsup, s, 0); }
int coidef_num2d_(int *v, const int *k) { return set_count(v, &CoiControl::num2d, k, 0); }
int coidef_workfactor_(int *v, const double *w) {
  return (w && *w > 0) ? set_field(v, &CoiControl::workfactor, *w) : 1;
}
int coidef_usrmem_(int *v, void *usr) { return set_field(v, &CoiControl::usrmem, usr); }

int coidef_message_(int *v, coi_message_fn f) { return set_field(v, &CoiControl::message, f); }
int coidef_errmsg_(int *v, coi_errmsg_fn f) { return set_field(v, &CoiControl::errmsg, f); }
int coidef_status_(int *v, coi_status_fn f) { return set_field(v, &CoiControl::status, f); }
int coidef_solution_(int *v, coi_solution_fn f) { return set_field(v, &CoiControl::solution, f); }
int coidef_readmatrix_(int *v, coi_readmatrix_fn f) {
  return set_field(v, &CoiControl::readmatrix, f);
}
int coidef_fdeval_(int *v, coi_fdeval_fn f) { return set_field(v, &CoiControl::fdeval, f); }
int coidef_2ddir_(int *v, coi_2ddir_fn f) { return set_field(v, &CoiControl::ddir, f); }
int coidef_2dlagr_(int *v, coi_2dlagr_fn f) { return set_field(v, &CoiControl::dlagr, f); }
int coidef_option_(int *v, coi_option_fn f) { return set_field(v, &CoiControl::option, f); }
int coidef_progress_(int *v, coi_progress_fn f) { return set_field(v, &CoiControl::progress, f); }

int coi_solve_(int *cntvect) {
  CoiControl *c = coi_control(cntvect);
  if (!c) return 100;
  return coi_run(*c);
}

int coi_version_(float *version, char *text, int text_len) {
  if (version) *version = 3.0f;
  if (text && text_len > 0) {
    // Copies at most text_len - 1 characters and leaves the last byte for the terminator; a
    // text_len of 5 yields " (in".
    std::strncpy(text, " (interior-point kit)", static_cast<size_t>(text_len) - 1);
    text[text_len - 1] = '\0';
  }
  return 0;
}

}  // extern "C"
