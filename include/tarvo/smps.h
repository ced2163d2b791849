/* libtarvo64: reading a stochastic model from its three files: the core
   model (MPS for ZQreadSMPSFile with the MPS layout of ZQreadMPSFileFR, an
   instruction-list MPI file for ZQreadSMPIFile), the time file (stages) and
   the stoc file (events, blocks, explicit scenarios, chance sets). A null
   time path reads the core only, a null stoc path core and time. Codes:
   2301 / 2304 a core file error, 2306 / 2307 / 2308 a file that cannot be
   opened (or a path over 263 characters), 2302 a time file error, 2303 a
   stoc file error, 2315 an MPI core without stochastic parameters, and the
   codes of the stage, event and scenario loaders; ZQgetFileError gives the
   failing line of a time or stoc file. The LP print level is the same after
   the call as before.
   ZQwriteSMPSFile / ZQwriteSMPIFile write the triple back (the core as MPS
   with the given layout, or as MPI); a null path skips its file, and a
   sampled copy of the data gets its own stoc file "<stem>_1.<ext>". Codes:
   2002 a file that cannot be created, 2309 no stochastic data (or, for the
   stoc file, neither events nor scenarios), 2362 no stages, 2029 an event
   whose distribution a stoc file cannot name (nothing is written).
   ZQwriteSrcFile writes a program fragment that rebuilds the model through
   these calls when included into a host holding a model handle pModel:
   mask bit 0x1 the model data (sections 0x4 LP, 0x8 integer, 0x10 quadratic
   rows, 0x20 cones, 0x40 sets, 0x80 semicontinuous, 0x100 semidefinite; a
   negative mask is 0x1FD), otherwise bit 0x2 the instruction lists; no bit,
   nothing. Languages: 0 or below C, 2 VB, 3 Lua (model data only); others
   2029. Codes: 2010 a null model or name, 2009 no instruction lists, 2002 a
   file that cannot be created. */
#ifndef TARVO_SMPS_H
#define TARVO_SMPS_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

ZQ_API int ZQreadSMPSFile(ZQmodel *model, const char *core, const char *time, const char *stoc,
                          int layout);
ZQ_API int ZQreadSMPIFile(ZQmodel *model, const char *core, const char *time, const char *stoc);

ZQ_API int ZQwriteSMPSFile(ZQmodel *model, const char *core, const char *time, const char *stoc,
                           int layout);
ZQ_API int ZQwriteSMPIFile(ZQmodel *model, const char *core, const char *time, const char *stoc);
ZQ_API int ZQwriteSrcFile(ZQmodel *model, const char *name, int mask, int lang);

ZQ_EXTERN_C_END

#endif
