/* libtarvo64: model, basis and solution files. */
#ifndef TARVO_FILES_H
#define TARVO_FILES_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* MPS files. Layout 1 (and 3) is the fixed column layout, any other value the
   free layout; layouts 2 and 3 read columns between integer markers as
   binary until a bound says otherwise. */
ZQ_API int ZQreadMPSFile(ZQmodel *model, const char *path, int layout);
ZQ_API int ZQreadMPSFileFR(ZQmodel *model, const char *path, int layout, int objrow, int keepfree);
ZQ_API int ZQwriteMPSFile(ZQmodel *model, const char *path, int layout);
/* Writes the explicit dual of the model's linear part; objsense 1 negates
   the dual's objective coefficients, -1 writes it as built. */
ZQ_API int ZQwriteDualMPSFile(ZQmodel *model, const char *path, int layout, int objsense);

/* LP files (read only) and the library's own text model files (.tvf). A
   read needs an empty model; a failed read leaves it unloaded, with the
   failing line for ZQgetFileError. ZQreadTARVOFile uses the grammar reader
   ZQreadTARVOFileX when bit 0x400 of ZQ_IPARAM_COPY_MODE is set. */
ZQ_API int ZQreadLPFile(ZQmodel *model, const char *path);
ZQ_API int ZQreadLPStream(ZQmodel *model, const char *text, int length);
ZQ_API int ZQreadTARVOFile(ZQmodel *model, const char *path);
ZQ_API int ZQreadTARVOStream(ZQmodel *model, const char *text, int length);
ZQ_API int ZQreadTARVOFileX(ZQmodel *model, const char *path);
ZQ_API int ZQwriteTARVOFile(ZQmodel *model, const char *path);
/* Writes the explicit dual; objsense 1 negates the dual's costs. */
ZQ_API int ZQwriteDualTARVOFile(ZQmodel *model, const char *path, int objsense);
/* MPX model texts: written from a linear or quadratic model (flags: 1 a
   blank between a coefficient and its name, else '*'; 4 no labels and no
   line breaks inside expressions), read through the expression library
   loaded at run time. */
ZQ_API int ZQwriteMPXFile(ZQmodel *model, const char *path, int flags);
ZQ_API int ZQreadMPXFile(ZQmodel *model, const char *path);
ZQ_API int ZQreadMPXStream(ZQmodel *model, const char *text, int length);
/* The model as a text of the MESKA modelling language (export only). */
ZQ_API int ZQwriteMESKAFile(ZQmodel *model, const char *path);
/* The presolved model as an MPS file and a text model file, named after
   path with the extensions .mps and .tvf. */
ZQ_API int ZQwriteReducedMPSFile(ZQmodel *model, const char *path, int layout);

/* Solution files: the full report or the plain file, chosen by
   ZQ_IPARAM_SOL_REPORT_STYLE or by type (0-2 report of the LP, MIP or
   interior-point solution, 3 plain LP file, 4 plain MIP file). */
ZQ_API int ZQwriteSolution(ZQmodel *model, const char *path);
ZQ_API int ZQwriteSolutionOfType(ZQmodel *model, const char *path, int type);

/* Instruction-list (MPI) files: the model's objectives and rows as postfix
   code, one opcode per line. A read needs an empty model; a file error
   answers 2008 with the failing line for ZQgetFileError. */
ZQ_API int ZQreadMPIFile(ZQmodel *model, const char *path);
ZQ_API int ZQwriteMPIFile(ZQmodel *model, const char *path);

/* Conic models in the CBF format (linear, integer, quadratic and rotated
   quadratic cones; semidefinite parts are refused with 2029) and
   semidefinite programs in the SDPA sparse format (loaded in dual form). */
ZQ_API int ZQreadCBFFile(ZQmodel *model, const char *path);
ZQ_API int ZQreadSDPAFile(ZQmodel *model, const char *path);

/* AMPL NL files (text or binary) and the AMPL solution file of a model read
   from one (ZQwriteSolution and ZQwriteSolutionOfType write it too). */
ZQ_API int ZQreadNLFile(ZQmodel *model, const char *path);
ZQ_API int ZQwriteNLSolution(ZQmodel *model, const char *path);

/* Binary sparse-vector stores: "<base>.spv" holds the vector records and
   "<base>.coff" the 8-byte record offset of every vector number. */
typedef struct SPV {
  int capacity;   /* slots of indices and values */
  int count;      /* nonzeros in use */
  int index;      /* the vector's number: its slot in the offset index */
  double attr[3]; /* values that travel with the vector */
  int *indices;
  double *values;
} SPV;
typedef struct zqbio zqbio;

ZQ_API zqbio *ZQbioNewFile(ZQenv *env, const char *base, int *error);
ZQ_API zqbio *ZQbioOpenFile(ZQenv *env, const char *base, int *error);
/* Closes both files and releases the handle. */
ZQ_API int ZQbioCloseFile(zqbio *bio);
ZQ_API int ZQbioGetSPVCount(zqbio *bio);
ZQ_API int ZQbioReadIdxAt(zqbio *bio, int k, unsigned long long *offset);
ZQ_API int ZQbioWriteIdxAt(zqbio *bio, int k, unsigned long long offset);
ZQ_API int ZQbioWriteSPVAt(zqbio *bio, unsigned long long offset, SPV *spv);
ZQ_API int ZQbioAppendSPV(zqbio *bio, SPV *spv);
ZQ_API int ZQbioReadSPVAt(zqbio *bio, unsigned long long offset, SPV *spv);
ZQ_API SPV *ZQcreateSPV(ZQenv *env, int capacity);
ZQ_API void ZQdeleteSPV(SPV **spv);

ZQ_EXTERN_C_END

#endif /* TARVO_FILES_H */
