/*
 * libtarvo64: mathematical-optimization solver library.
 *
 * The one header a host program includes. It is valid C and C++; link with
 * -ltarvo64. Declarations are grouped by subsystem in the headers below.
 */
#ifndef TARVO_H
#define TARVO_H

#include "tarvo/base.h"
#include "tarvo/errors.h"
#include "tarvo/foundation.h"
#include "tarvo/random.h"
#include "tarvo/env.h"
#include "tarvo/model.h"
#include "tarvo/results.h"
#include "tarvo/structured.h"
#include "tarvo/files.h"
#include "tarvo/funcs.h"
#include "tarvo/linalg.h"
#include "tarvo/simplex.h"
#include "tarvo/basis.h"
#include "tarvo/presolve.h"
#include "tarvo/optimize.h"
#include "tarvo/decomp.h"
#include "tarvo/iis.h"
#include "tarvo/tuner.h"
#include "tarvo/mip.h"
#include "tarvo/symmetry.h"
#include "tarvo/instruct.h"
#include "tarvo/stoch.h"
#include "tarvo/stoch_tree.h"
#include "tarvo/stoch_models.h"
#include "tarvo/smps.h"
#include "tarvo/stoch_sample.h"
#include "tarvo/analytics.h"
#include "tarvo/global.h"

#endif /* TARVO_H */
