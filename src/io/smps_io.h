// Readers of the three files of a stochastic model: the core (an MPS or MPI
// model), the time file that gives the stages, and the stoc file that gives
// the events, scenarios and chance sets; and the name lookups they share.
// The exported entry points (`ZQreadSMPSFile`, `ZQreadSMPIFile`) run them in
// order on the model's stochastic data.
#pragma once

#include "stoch/spdata.h"

// Row and column of the model by name (the model's lookup codes: 2068 and
// 2069 for an unknown name, 2009 without names), carried to core positions
// when the core was reordered by stage.
int ZOV_getConstraintIndex(SPData *data, const char *name, int *index);
int ZOV_getVariableIndex(SPData *data, const char *name, int *index);

// The core file: 0, 2010, 2301/2304 a format error, 2306 the file cannot be
// opened, 2315 an MPI core without stochastic parameters, 2001.
int XSPIO_readCoreMPSFile(ZQmodel *model, const char *path, int layout);
int XSPIO_readCoreMPIFile(ZQmodel *model, const char *path);
// The time file into the stage tables of the core part and the model's
// stage names; the stoc file into events, scenarios and chance sets. A
// failing line is kept for ZQgetFileError.
int XSPIO_readTimeFile(SPData *data, const char *path);
int XSPIO_readStocFile(SPData *data, const char *path);

// Distribution id of a stoc-file section name: the INDEP table, or for a
// BLOCKS section 703, 709 or 710.
enum class SPSection { Indep, Blocks };
int ZOV_getDistribByName(const char *name, SPSection section);
// Stoc-file name of an INDEP distribution id; "UNKNOWN" for an id the
// table does not hold (block kinds and user distributions among them).
// Always 0.
int ZOV_getDistribNameByMacro(int id, char *name);
// Modify code of a section header's third token.
int sp_modify_code(const char *word);
// The decimal number at the start of a token (0 when it has none).
double sp_token_number(const char *token);

// The entries of `SPData::fileNames` of each file: SP_FILE_TIME,
// SP_FILE_CORE, SP_FILE_STOC (stoch/spdata.h).
// Room of an expanded path (the longest path accepted and its terminator).
constexpr int SP_PATH_ROOM = 264;
// Expands a leading $NAME macro of the path into `expanded` (0, or
// `too_long` when the path or its expansion does not fit) and records its
// last directory and file name in the entries `slot` of `fileNames`.
int sp_take_path(SPData *data, const char *path, int slot, int too_long, char *expanded);

// Writers of the triple: the core through the model-file writers, then the
// time and stoc files; a null path skips its file. A sampled copy's stoc
// file goes beside the stoc file as "<stem>_<n>.<ext>". Codes: 2002 a file
// that cannot be created, 2010, 2309 without stochastic data (a stoc file
// for data without events or scenarios), 2362 no stages, 2029 an event the
// stoc reader could not read back (nothing is written then), 2015 a core
// without stage arrays, and the codes of the core writers and name lookups.
int XSPIO_writeSMPSFile(SPData *data, const char *core, const char *time, const char *stoc,
                        int layout);
int XSPIO_writeSMPIFile(SPData *data, const char *core, const char *time, const char *stoc);
int XSPIO_writeTimeFile(ZQmodel *model, const char *path);
int XSPIO_writeStocFile(SPData *data, const char *path);

// Names of the written files' items, each into a buffer of 256 bytes that is
// emptied first: 0, 2309 without stochastic data, 2012 an index out of range.
int ZOV_getStageName(SPData *data, int stage, char *name);
int ZOV_getStocParName(SPData *data, int index, char *name);
int ZOV_getChanceName(SPData *data, int index, char *name);
