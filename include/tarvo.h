/*
 * libtarvo64: mathematical-optimization solver library.
 *
 * The one header a host program includes. It is valid C and C++; link with
 * -ltarvo64. Declarations are grouped by subsystem in the headers below.
 */
#ifndef TARVO_H
#define TARVO_H

#include "tarvo/base.h"
#include "tarvo/foundation.h"

#endif /* TARVO_H */
