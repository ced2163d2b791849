// Descriptor-list operations beyond those in env.h: the catalogue, lookups by
// name and position, sorting, binding and the parameter-file line formats.
#pragma once

#include <cstdio>

#include "env/env.h"

const PamItem *env_catalogue();
int env_catalogue_count();
// Rows before the first one with identifier 0, and the sum over the rows of
// the macro name's length (at least 12 each): both fixed when compiled.
int env_catalogue_identified_count();
int env_catalogue_name_width();
// The catalogue's row of an identifier, unbound, into `out` (when not
// null); false when the catalogue has no such row. Unlike env_catalogue(),
// this unpacks nothing else.
bool env_catalogue_row(int id, PamItem *out);
// A fresh, unbound copy of the catalogue (ended by a row of zeros) in memory
// from malloc: 0, or the out-of-memory / null-pointer code.
int env_catalogue_copy(PamItem **dst);
// Positions of the catalogue's rows in the case-blind order of their macro
// names (env_catalogue_count entries).
const int *env_catalogue_name_order();

int gss_copy_items_mask(const PamItem *src, PamItem **dst, int mask, int *count);
int gss_xxx_id_cmp(const PamItem *a, const PamItem *b);
int gss_fn_comp_szid(const PamItem *a, const PamItem *b);
PamItem *gss_bsearch(PamItem *list, int count, const int *index, const char *key);
PamItem *gss_getitem_by_szid(PamItem *list, int count, const int *index, const char *key,
                             int *code);
PamItem *gss_getitem_by_name(PamItem *list, int ignored, const char *name, int *code);
PamItem *gss_getitem_by_pos(PamItem *list, int count, int pos, int *code);
void gss_sort_items_by_szid(PamItem *list, int count);

// Store a value in an item and its live field (by the field's width) / read
// the item's current value (live field when bound).
void env_item_store(PamItem *it, double v);
double env_item_value(const PamItem *it);

// Bind an item to a live field of the given width (4 int, 8 double) and take
// the field's value as the item's own.
void env_item_bind(PamItem *it, void *field, int width);

int ZQI_SetLocalPtr(PamItem *list, int count, int id, void *field);
int ZQI_SetLocalPtrW(PamItem *list, int count, int id, void *field, int width);
int ZQI_SetParEnvRef(ZQenv *env);
const char *ZQI_GetSzIdPar(PamItem *list, int count, int id);
const char *ZQI_GetNamePar(PamItem *list, int count, int id);
const char *ZQI_GetHelpPar(PamItem *list, int count, int id);
int ZQI_GetIdPar(PamItem *list, int count, const int *index, const char *key);
int ZQI_WritePar(PamItem *list, FILE *fp);
int ZQI_ReadPar(PamItem *list, FILE *fp);
int ZQI_ReadParFile(PamItem *list, const char *path);
int ZQI_PrintParSteps(PamItem *list, int count);

// Record allocators.
int ZQloadSolverPam(void *ignored, SolverPam **out);
int ZQloadSplexPam(void *ignored, SplexPam **out);
int ZQinitBandBPam(BandBPam **out);
int ZQloadNLPPam(void *ignored, NLPPam **out);
int ZQinitGOPPam(GOPPam **out);
int ZQinitIISPam(IISPam **out);
int ZQinitCommonPam(CommonPam **out);
int ZQinitSPPam(SPPam **out);
int ZQloadIPMPam(ZQenv *env, SplexPam *p);
