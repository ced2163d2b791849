/* libtarvo64: simplex services, time-limit poll and path utilities. */
#ifndef TARVO_SIMPLEX_H
#define TARVO_SIMPLEX_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* Path utilities. Paths hold at most 263 bytes; each output buffer must hold
   the path itself. 0, 2010 for a null path or file buffer, 2025 for a path
   that is too long (the outputs are then empty). */
ZQ_API int ZQbreakPathName(const char *path, char *lastdir, char *file, char *dir);
ZQ_API int ZQbreakFullPathName(const char *path, char *dir, char *file);

/* Read-modify-write of bits of an integer model parameter. */
ZQ_API int ZQupdate_bitmask_on(ZQmodel *model, int id, int mask);
ZQ_API int ZQupdate_bitmask_off(ZQmodel *model, int id, int mask);

/* Simplex solve of a linear model: method 1 primal, 2 dual, 11 primal with
   sifting, anything else primal. Returns an error code; the result is in
   the model's solution block. */
ZQ_API int ZQsplexOptimize(ZQmodel *model, int method);

ZQ_EXTERN_C_END

#endif /* TARVO_SIMPLEX_H */
