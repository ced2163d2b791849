// Information items of the stochastic data (see stoc_info.cpp).
#pragma once

#include "stoch/spdata.h"

// An item of the record: 0, 2009 null data or missing data, 2012/2024 an
// index out of range, and the codes of the tree initialisation.
int ZOV_getStocInfo(SPData *data, int item, int index, void *buffer);
int ZOV_getStocCCPInfo(SPData *data, int item, int scenario, int set, void *buffer);
// Puts the information block back to its start values: 0, 2010 without model.
int ZOV_initStocInfo(SPData *data);
// Progress items of a work model of the stochastic solve (`requester`),
// final items of the built equivalent, and callback items of the equivalent
// the solve runs on; before a solve runs, the final items answer.
int ZOV_getStocQuickBackInfo(SPData *data, ZQmodel *requester, int location, int item, void *buffer);
int ZOV_getStocFinalInfo(SPData *data, int location, int item, void *buffer);
int ZOV_getStocCallbackInfo(SPData *data, int location, int item, void *buffer);
