// Opening a system library on the first call of one of its routines. The
// forwarding routines of LAPACK, BLAS, ARPACK, zlib and the SuiteSparse
// ordering and LDL' libraries bind their targets through these two calls,
// so a program that links ours loads those libraries only when a path
// needs them. A library or routine that cannot be found ends the process
// with a message naming it, as the loader did when they were linked.
#pragma once

// The handle of a library opened by file name; ends the process when the
// library cannot be opened.
void *lib_open_or_die(const char *file);

// The address of a routine of an open library; `what` names the library in
// the message when the routine is missing (the process then ends).
void *lib_symbol_or_die(void *handle, const char *name, const char *what);

// The address of a routine of a library opened on first use, cast to the
// routine's type.
template <class F>
F lib_bound(void *handle, const char *name, const char *what) {
  return reinterpret_cast<F>(lib_symbol_or_die(handle, name, what));
}

// A library opened on the first call of one of its routines (thread-safe
// static initialisation): `File` is its file name, `What` names it in the
// message when a routine is missing. The names are constant character
// arrays of static storage.
template <const char *File, const char *What>
struct lazy_library {
  static void *handle() {
    static void *h = lib_open_or_die(File);
    return h;
  }
  template <class F>
  static F bound(const char *name) {
    return lib_bound<F>(handle(), name, What);
  }
};
