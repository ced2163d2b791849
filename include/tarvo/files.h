/* libtarvo64: model, basis and solution files. */
#ifndef TARVO_FILES_H
#define TARVO_FILES_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

ZQ_EXTERN_C_END

#endif /* TARVO_FILES_H */
