/*
 * Defines iis_run_xvl_d to return ZQERR_NOT_SUPPORTED without reading its model argument.
 */
#include "iis/iis.h"
int iis_run_xvl_d(ZQmodel *) { return ZQERR_NOT_SUPPORTED; }
