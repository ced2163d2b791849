// Sampler life cycle: creation in an environment's sampler list, deletion,
// parameters, generator, user function, argument samplers, points and dumps.
#include "funcs/sampler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "env/env.h"
#include "funcs/distrib_numeric.h"
#include "tarvo.h"

namespace {

// Drops s from the argument list of every composite sampler of the
// environment (the caller holds the environment's lock).
void unlink_from_composites(ZQenv *env, ZQsamp *s) {
  for (ZQenvSampNode *n = env->sampList; n; n = n->next) {
    ZQsamp *c = n->samp;
    if (!c || c == s || !c->args) continue;
    int k = 0;
    // Compacts in place: k never passes i, so the remaining arguments keep their order and [A, s,
    // B] becomes [A, B] with nargs 2. Slots past nargs keep old pointers and must not be read.
    for (int i = 0; i < c->nargs; ++i)
      if (c->args[i] != s) c->args[k++] = c->args[i];
    c->nargs = k;
  }
}

}  // namespace

extern "C" ZQ_API ZQsamp *ZQsampCreate(ZQenv *env, int distrtype, int *error) {
  auto fail = [&](int code) -> ZQsamp * {
    if (error) *error = code;
    return nullptr;
  };
  if (!env) return fail(ZQERR_ILLEGAL_NULL_POINTER);
  ZQsamp *s = static_cast<ZQsamp *>(calloc(1, sizeof(ZQsamp)));
  if (!s) return fail(ZQERR_OUT_OF_MEMORY);
  s->distrtype = distrtype;
  // 1e30 marks a value as unset; zqi_is_pdfparams_set tests for exactly this number.
  for (double &p : s->param) p = 1e30;
  s->nparam = 5;
  s->mean = s->stdev = s->skewness = s->kurtosis = s->median = s->distr_median = 1e30;
  s->xmaxabs = s->xcmaxabs = 1.0;
  s->tablesize = 5000;
  s->env = env;
  // Allocated before the lock is taken, so a failure has only s to free and the list is untouched.
  ZQenvSampNode *node = static_cast<ZQenvSampNode *>(calloc(1, sizeof(ZQenvSampNode)));
  if (!node) {
    free(s);
    return fail(ZQERR_OUT_OF_MEMORY);
  }
  node->samp = s;
  env_lock(env);
  if (!env->sampList) {
    env->sampList = node;
  } else {
    ZQenvSampNode *t = env->sampList;
    while (t->next) t = t->next;
    t->next = node;
  }
  env_unlock(env);
  if (error) *error = 0;
  return s;
}

// Takes the sampler out of its environment's list, frees it and clears the caller's handle. A null
// handle is accepted as nothing to do. Other copies of the pointer held by callers dangle
// afterwards.
extern "C" ZQ_API int ZQsampDelete(ZQsamp **ps) {
  if (!ps || !*ps) return 0;
  ZQsamp *s = *ps;
  ZQenv *env = s->env;
  ZQenvSampNode *found = nullptr;
  env_lock(env);
  // link addresses the pointer that leads to the node, so removing the head needs no special case.
  for (ZQenvSampNode **link = &env->sampList; *link; link = &(*link)->next) {
    if ((*link)->samp == s) {
      found = *link;
      *link = found->next;
      break;
    }
  }
  // A composite sampler that used this one no longer does.
  if (found) unlink_from_composites(env, s);
  env_unlock(env);
  // A sampler missing from the list is not freed, and *ps stays set.
  if (!found) return ZQERR_INTERNAL_ERROR;
  // Only the array goes. The argument samplers, rg and userdata are not freed here.
  free(s->args);
  free(s->x);
  free(s->xc);
  free(s->cdf_table);
  free(s->pdf_prob);
  free(s->pdf_val);
  free(s->host_handles);
  free(s);
  // The caller may have passed the list node itself, whose first field is
  // the sampler pointer: clear the handle before the node goes.
  *ps = nullptr;
  free(found);
  return 0;
}

extern "C" ZQ_API int ZQsampSetDistrParam(ZQsamp *s, int i, double v) {
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  if (i < 0 || i >= s->nparam) return ZQERR_INDEX_OUT_OF_RANGE;
  s->param[i] = v;
  // Highest index set plus one, not a count: setting index 3 alone gives 4 while the lower
  // parameters still hold 1e30.
  if (i + 1 > s->nparam_set) s->nparam_set = i + 1;
  return 0;
}

extern "C" ZQ_API int ZQsampGetDistrParam(ZQsamp *s, int i, double *v) {
  if (!s || !v) return ZQERR_ILLEGAL_NULL_POINTER;
  if (i < 0 || i >= s->nparam) return ZQERR_INDEX_OUT_OF_RANGE;
  *v = s->param[i];
  return 0;
}

extern "C" ZQ_API int ZQsampSetRG(ZQsamp *s, RG *rg) {
  if (!s || !rg) return ZQERR_ILLEGAL_NULL_POINTER;
  // Only the pointer is stored, so the generator has to outlive its use by this sampler.
  s->rg = rg;
  return 0;
}

extern "C" ZQ_API int ZQsampSetUserDistr(ZQsamp *s, ZQsampUserFunc f, void *ud) {
  if (!s || !f) return ZQERR_ILLEGAL_NULL_POINTER;
  s->userfunc = f;
  s->userdata = ud;
  return 0;
}

// arg should belong to the same environment as s, because ZQsampDelete drops a deleted sampler
// only from composites in its own environment's list. A duplicate is refused with the same code as
// s itself.
extern "C" ZQ_API int ZQsampAddUserFuncArg(ZQsamp *s, ZQsamp *arg) {
  if (!s || !arg) return ZQERR_ILLEGAL_NULL_POINTER;
  for (int i = 0; i < s->nargs; ++i)
    if (s->args[i] == arg) return 2387;
  // A sampler cannot be an argument of itself (generation would not end).
  if (arg == s) return 2387;
  if (s->nargs >= s->maxargs) {
    int cap = s->maxargs + 10 > s->nargs ? s->maxargs + 10 : s->nargs;
    // s->args changes only after success; on failure the old array and its capacity stay valid.
    ZQsamp **na = static_cast<ZQsamp **>(realloc(s->args, sizeof(ZQsamp *) * cap));
    if (!na) return ZQERR_OUT_OF_MEMORY;
    for (int i = s->maxargs; i < cap; ++i) na[i] = nullptr;
    s->args = na;
    s->maxargs = cap;
  }
  s->args[s->nargs++] = arg;
  return 0;
}

extern "C" ZQ_API int ZQsampDoTest(ZQsamp *s) { return s ? 0 : ZQERR_ILLEGAL_NULL_POINTER; }

extern "C" ZQ_API int ZQsampLoadPoints(ZQsamp *s, int n, const double *pts) {
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n < 0) return ZQERR_SP_SAMPLE_SIZE_INVALID;
  if (n > 0 && !pts) return ZQERR_ILLEGAL_NULL_POINTER;
  // With kSampFlagKeepPoints set and a matching size, the existing points stay and pts is not
  // copied.
  if ((s->flags & kSampFlagKeepPoints) && n == s->nsample && s->x) return 0;
  // A composite sampler draws its points from its arguments: refuse before
  // anything changes.
  if (s->nargs > 0) return ZQERR_NOT_SUPPORTED;
  // The buffer only grows. Growth may move it, which invalidates pointers handed out by
  // ZQI_sampGetPointsPtr.
  if (n > s->x_cap) {
    double *nx = static_cast<double *>(realloc(s->x, sizeof(double) * n));
    if (!nx) return ZQERR_OUT_OF_MEMORY;
    s->x = nx;
    s->x_cap = n;
  }
  s->method = -1;
  s->nsample = n;
  // This also clears kSampFlagKeepPoints, so the next load of the same size copies its points.
  s->flags = 0;
  if (n > 0) memcpy(s->x, pts, sizeof(double) * n);
  return 0;
}

// n is written before the points are checked, so the size can be asked for with a null pts. *pts
// refers to the sampler's own buffer and must not be freed by the caller.
int ZQI_sampGetPointsPtr(ZQsamp *s, int *n, double **pts) {
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n) *n = s->nsample;
  if (pts) {
    if (!s->x || s->nsample <= 0) return ZQERR_INFO_NOT_AVAILABLE;
    *pts = s->x;
  }
  return 0;
}

int ZQI_sampGetCIPointsPtr(ZQsamp *s, int *n, double **pts) {
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n) *n = s->xc ? s->xc_len : s->nsample;
  if (pts) {
    if (!s->xc) return ZQERR_INFO_NOT_AVAILABLE;
    *pts = s->xc;
  }
  return 0;
}

extern "C" ZQ_API int ZQsampGetPoints(ZQsamp *s, int *n, double *pts) {
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  // Unlike the pointer variant, this reports missing points even when pts is null. Otherwise a
  // null pts just asks for the size the caller's array needs.
  if (!s->x || s->nsample <= 0) {
    if (n) *n = s->nsample;
    return ZQERR_INFO_NOT_AVAILABLE;
  }
  if (n) *n = s->nsample;
  if (pts) memcpy(pts, s->x, sizeof(double) * s->nsample);
  return 0;
}

extern "C" ZQ_API int ZQsampGetPointsPtr(ZQsamp *s, int *n, double **pts) {
  return ZQI_sampGetPointsPtr(s, n, pts);
}

extern "C" ZQ_API int ZQsampGetCIPoints(ZQsamp *s, int *n, double *pts) {
  if (!s) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!s->xc) {
    if (n) *n = s->nsample;
    return ZQERR_INFO_NOT_AVAILABLE;
  }
  if (n) *n = s->xc_len;
  if (pts) memcpy(pts, s->xc, sizeof(double) * s->xc_len);
  return 0;
}

extern "C" ZQ_API int ZQsampGetCIPointsPtr(ZQsamp *s, int *n, double **pts) {
  return ZQI_sampGetCIPointsPtr(s, n, pts);
}

int zqi_is_pdfparams_set(const double *params, int k) {
  for (int i = 0; i < k; ++i)
    if (params[i] == 1e30) return 0;
  return 1;
}

namespace {
double shown_value(const ZQsamp *s, double v) {
  if (s->distrtype == 702 && s->pdf_val) {
    // For type 702 a point is an index into pdf_val, so 2.0 prints pdf_val[2]; an index outside
    // the table prints as it is.
    int i = static_cast<int>(v);
    if (i >= 0 && i < s->pdf_val_len) return s->pdf_val[i];
  }
  return v;
}

void dump_rows(ZQsamp **samps, int n, bool ci) {
  // The first sampler sets the row count. Longer ones are cut, and a shorter one prints nothing in
  // later rows, so the columns after it move left.
  int rows = ci ? (samps[0]->xc ? samps[0]->xc_len : 0) : samps[0]->nsample;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < n; ++j) {
      const double *v = ci ? samps[j]->xc : samps[j]->x;
      int len = ci ? samps[j]->xc_len : samps[j]->nsample;
      if (v && i < len) printf("%15.6f ", shown_value(samps[j], v[i]));
    }
    const ZQsamp *last = samps[n - 1];
    // A single sampler gets no line breaks here, so its values run on in one line.
    if (n >= 2 && (ci ? last->xc : last->x)) printf("\n");
  }
}
}  // namespace

void ZQI_dump_samp(ZQsamp **samps, int n, const char *title) {
  if (!samps || n <= 0 || !samps[0]) return;
  if (title) printf("%s\n", title);
  printf("x[]:\n");
  dump_rows(samps, n, false);
  printf("xc[]:\n");
  dump_rows(samps, n, true);
  printf("\n");
  fflush(stdout);
}

void ZQI_dump_data(double **cols, int c, int r, const char *title) {
  if (title) printf("%s\n", title);
  printf("data[]:\n");
  for (int i = 0; i < r; ++i) {
    // Data is stored by column, so the row index comes second.
    for (int j = 0; j < c; ++j) printf("%15.6f ", cols[j][i]);
    printf("\n");
  }
  printf("\n");
  fflush(stdout);
}
