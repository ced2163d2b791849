#include "iis/iis.h"
int iis_run_xvl_d(ZQmodel *) { return ZQERR_NOT_SUPPORTED; }
extern "C" ZQ_API int ZQfindIUS(ZQmodel *, int) { return ZQERR_NOT_SUPPORTED; }
