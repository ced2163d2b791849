/* libtarvo64: environment, parameters, messages and logging. */
#ifndef TARVO_ENV_H
#define TARVO_ENV_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

ZQ_EXTERN_C_END

#endif /* TARVO_ENV_H */
