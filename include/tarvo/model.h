/* libtarvo64: model record, loading, edits, queries and results. */
#ifndef TARVO_MODEL_H
#define TARVO_MODEL_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

ZQ_EXTERN_C_END

#endif /* TARVO_MODEL_H */
