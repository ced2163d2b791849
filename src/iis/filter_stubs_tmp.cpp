#include "iis/iis.h"
int iis_run_xvl_d(ZQmodel *) { return ZQERR_NOT_SUPPORTED; }
void xis_write_txt(ZQmodel *) {}
int xis_patch_name(char *, int) { return 0; }
extern "C" ZQ_API int ZQfindIUS(ZQmodel *, int) { return ZQERR_NOT_SUPPORTED; }
extern "C" ZQ_API int ZQwriteIIS(ZQmodel *, const char *) { return ZQERR_NOT_SUPPORTED; }
extern "C" ZQ_API int ZQwriteIUS(ZQmodel *, const char *) { return ZQERR_NOT_SUPPORTED; }
