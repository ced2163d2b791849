/* libtarvo64: the mixed-integer solve entry points and the cut pool release. */
#ifndef TARVO_MIP_H
#define TARVO_MIP_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* Frees the model's cut pool (a null model is ignored); returns 0. */
ZQ_API int ZQfreeCutpool(ZQmodel *model);

ZQ_EXTERN_C_END

#endif /* TARVO_MIP_H */
