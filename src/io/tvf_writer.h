// Writer of the library's text model format, for callers inside the library.
#pragma once

struct ZQmodel;

// Writes the model's linear and integer part to path. 0, 2001, 2002 (also
// for a path of more than 255 characters), 2007, 2009, 2010 or 2031.
int zqi_write_tvf(ZQmodel *model, const char *path);
