// LP-format reader: ZQreadLPFile and ZQreadLPStream read whole texts in
// memory; the internal entry also reads a plain file line by line.
#pragma once

struct ZQmodel;

// mode 1 reads `length` characters of text at path_or_text; mode 0 reads the
// plain file at path_or_text line by line through the C library's buffered
// input (no decompression) and records its name and directory in the model.
// 0 or an error code; a failed read leaves the model unloaded.
int zqi_readLPFile(ZQmodel *model, int mode, const char *path_or_text, long long length);
