// The second calling form of the local nonlinear solver kit, the one that is
// opened by file name at run time: an instance handle made by coiCreate
// replaces the control vector, definitions take the handle and a value, and
// the callbacks receive sizes, rows, modes and counts by value and texts as
// NUL-terminated strings. The matrix, progress and solution callbacks keep
// the forms of the linked kit. The shared library libtarvoconopt4 exports
// these names (every one of them, names that do nothing answer 0); the
// library side reads them through dlsym, so this header gives the forms of
// the function pointers only.
#pragma once

#include "platform/coi/coi_kit.h"

extern "C" {

typedef void *coi4_handle;  // an instance of the kit

// Callback forms (the user memory is always the last argument).
typedef int (*coi4_fdevalini_fn)(const double *x, const int *rowlist, int mode, int listsize,
                                 int numthread, int ignerr, int *errcnt, int numvar, void *usr);
typedef int (*coi4_fdeval_fn)(const double *x, double *g, double *jac, int rowno,
                              const int *jacnum, int mode, int ignerr, int *errcnt, int numvar,
                              int numjac, int thread, void *usr);
typedef int (*coi4_fdevalend_fn)(int ignerr, int *errcnt, void *usr);
typedef int (*coi4_2ddirini_fn)(const double *x, const double *dx, const int *rowlist,
                                int listsize, int numthread, int newpt, int *nodrv, int numvar,
                                void *usr);
typedef int (*coi4_2ddir_fn)(const double *x, const double *dx, double *d2g, int rowno,
                             const int *jacnum, int *nodrv, int numvar, int numjac, int thread,
                             void *usr);
typedef int (*coi4_2ddirend_fn)(void *usr);
typedef int (*coi4_2dlagrsize_fn)(int *nodrv, int numvar, int numcon, int *nhess, int maxhess,
                                  void *usr);
typedef int (*coi4_2dlagrstr_fn)(int *hsrw, int *hscl, int *nodrv, int numvar, int numcon,
                                 int nhess, void *usr);
typedef int (*coi4_2dlagrval_fn)(const double *x, const double *u, const int *hsrw,
                                 const int *hscl, double *hsvl, int *nodrv, int numvar,
                                 int numcon, int nhess, void *usr);
typedef int (*coi4_status_fn)(int modsta, int solsta, int iter, double objval, void *usr);
typedef int (*coi4_message_fn)(int smsg, int dmsg, int nmsg, char *msgv[], void *usr);
typedef int (*coi4_errmsg_fn)(int rowno, int colno, int posno, const char *msg, void *usr);
typedef int (*coi4_option_fn)(int ncall, double *rval, int *ival, int *lval, char *name,
                              void *usr);
typedef int (*coi4_triord_fn)(int mode, int type, int status, int irow, int ivar, int inf,
                              double value, double resid, void *usr);

// Entry-point forms looked up by name.
typedef int (*coi4_create_fn)(coi4_handle *handle, char *msg, int msglen);
typedef int (*coi4_free_fn)(coi4_handle *handle);
typedef int (*coi4_def_int_fn)(coi4_handle handle, int value);
typedef int (*coi4_def_dbl_fn)(coi4_handle handle, double value);
typedef int (*coi4_def_ptr_fn)(coi4_handle handle, void *value);
typedef int (*coi4_def_str_fn)(coi4_handle handle, const char *value);
typedef int (*coi4_solve_fn)(coi4_handle handle);
typedef double (*coi4_version_fn)(coi4_handle handle);
typedef int (*coi4_get_int_fn)(coi4_handle handle);

}  // extern "C"
