// Basis files of a model's LP solution: the basis matrix as an MPS model,
// names with status words, and the basis matrix as coordinate triples.
#pragma once

struct ZQmodel;

int ZQIwriteBasMPSFile(ZQmodel *model, const char *path);
int ZQIwriteBasTxtFile(ZQmodel *model, const char *path);
int ZQIwriteBasMtxFile(ZQmodel *model, const char *path);

// Copies `path` into `dest` with its extension replaced by `ext`
// ("model.lp" with ".mps" or "mps" gives "model.mps"); nothing when any
// argument is null. `dest` must hold strlen(path) + strlen(ext) + 2 bytes.
void zqi_strcpy_newext(char *dest, const char *path, const char *ext);
