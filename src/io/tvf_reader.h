// Readers of the library's text model format: the hand-written line reader
// and the grammar reader, which reads the same format with a narrower
// language (see tvf_grammar.cpp).
#pragma once

struct ZQmodel;

// Hand-written reader. mode 0 reads the file at path_or_text (plain or
// gzip); mode 1 reads `length` characters of text in memory.
int zqi_readTVFFile(ZQmodel *model, int mode, const char *path_or_text, long long length);
// The same reader over plain files opened with the C library's buffered
// input (no decompression); mode 1 reads text in memory as above.
int zqi_readTVFFilePlain(ZQmodel *model, int mode, const char *path_or_text, long long length);
