// The local nonlinear solver kit: a control vector that the caller fills
// with sizes, limits and callbacks (every argument by address, index base
// 0), and one solve call that reads the model through those callbacks and
// hands back statuses and the solution. The kit's engine is an interior
// point method (Ipopt) behind a process-wide mutex; the caller never sees
// it. Constraint 0 is the objective (type 3, free); constraints 1..m are
// the model's rows.
#pragma once

extern "C" {

// Callback forms. The last argument of each is the user memory.
typedef int (*coi_readmatrix_fn)(double *lower, double *curr, double *upper, int *vsta, int *type,
                                 double *rhs, int *esta, int *colsta, int *rowno, double *value,
                                 int *nlflag, int *n, int *m, int *nz, void *usr);
typedef int (*coi_fdeval_fn)(const double *x, double *g, double *jac, int *rowno, int *jcnm,
                             int *mode, int *ignerr, int *errcnt, int *newpt, int *n, int *nj,
                             void *usr);
typedef int (*coi_2ddir_fn)(const double *x, const double *dx, double *d2g, int *rowno, int *jcnm,
                            int *newpt, int *nodrv, int *n, int *nj, void *usr);
typedef int (*coi_2dlagr_fn)(const double *x, const double *u, int *hsrw, int *hscl,
                             double *hsvl, int *nodrv, int *n, int *m, int *nhess, int *mode,
                             void *usr);
typedef int (*coi_status_fn)(int *modsta, int *solsta, int *iter, double *objval, void *usr);
typedef int (*coi_solution_fn)(const double *xval, const double *xmar, const int *xbas,
                               const int *xsta, const double *yval, const double *ymar,
                               const int *ybas, const int *ysta, int *n, int *m, void *usr);
typedef int (*coi_progress_fn)(int *len_int, const int *int_items, int *len_rl,
                               const double *rl_items, const double *x, void *usr);
typedef int (*coi_option_fn)(int *ncall, double *rval, int *ival, int *lval, void *usr,
                             char *name, int name_len);
// Message lines: status-line count, total line count, detail-line count,
// the line lengths, user memory, the lines at a fixed stride, the stride.
typedef int (*coi_message_fn)(int *smsg, int *nmsg, int *dmsg, int *llen, void *usr, char *msgv,
                              int msglen);
typedef int (*coi_errmsg_fn)(int *rowno, int *colno, int *posno, int *msglen, void *usr,
                             char *msg, int len);

// Control vector: its length in ints and its preparation.
int coidef_size_();
int coidef_ini_(int *cntvect);

// Sizes and settings.
int coidef_numvar_(int *cntvect, const int *n);
int coidef_numcon_(int *cntvect, const int *m);
int coidef_numnz_(int *cntvect, const int *nz);
int coidef_numnlnz_(int *cntvect, const int *nlnz);
int coidef_base_(int *cntvect, const int *base);
int coidef_optdir_(int *cntvect, const int *dir);
int coidef_objcon_(int *cntvect, const int *objcon);
int coidef_itlim_(int *cntvect, const int *itlim);
int coidef_errlim_(int *cntvect, const int *errlim);
int coidef_stdout_(int *cntvect, const int *flag);
int coidef_inistat_(int *cntvect, const int *flag);
int coidef_fvforall_(int *cntvect, const int *flag);
int coidef_fvinclin_(int *cntvect, const int *flag);
int coidef_emptyrow_(int *cntvect, const int *flag);
int coidef_emptycol_(int *cntvect, const int *flag);
int coidef_discont_(int *cntvect, const int *flag);
int coidef_debug2d_(int *cntvect, const int *flag);
int coidef_reslim_(int *cntvect, const double *seconds);
int coidef_debugfv_(int *cntvect, const int *flag);
int coidef_maxsup_(int *cntvect, const int *maxsup);
int coidef_num2d_(int *cntvect, const int *num2d);
int coidef_workfactor_(int *cntvect, const double *factor);
int coidef_usrmem_(int *cntvect, void *usrmem);

// Callback registrations.
int coidef_message_(int *cntvect, coi_message_fn f);
int coidef_errmsg_(int *cntvect, coi_errmsg_fn f);
int coidef_status_(int *cntvect, coi_status_fn f);
int coidef_solution_(int *cntvect, coi_solution_fn f);
int coidef_readmatrix_(int *cntvect, coi_readmatrix_fn f);
int coidef_fdeval_(int *cntvect, coi_fdeval_fn f);
int coidef_2ddir_(int *cntvect, coi_2ddir_fn f);
int coidef_2dlagr_(int *cntvect, coi_2dlagr_fn f);
int coidef_option_(int *cntvect, coi_option_fn f);
int coidef_progress_(int *cntvect, coi_progress_fn f);

// The solve: 0 solved (statuses through the status callback), 105 out of
// memory, 100 definitions missing or inconsistent.
int coi_solve_(int *cntvect);

// Version of the kit.
int coi_version_(float *version, char *text, int text_len);

}  // extern "C"

// Kit solver statuses (S) and model statuses (M) handed to the status callback.
enum {
  COI_S_NORMAL = 1,
  COI_S_ITERLIM = 2,
  COI_S_EVALERR = 5,
  COI_S_INTERRUPT = 8,
  COI_S_TERMINATED = 4,
  COI_M_OPTIMAL = 1,
  COI_M_LOCALOPT = 2,
  COI_M_UNBOUNDED = 3,
  COI_M_LOCALINF = 5,
  COI_M_INTERINF = 6,
  COI_M_INTERNONOPT = 7
};
