// The nested-dissection ordering of METIS, opened on the first call. The
// library is optional: when it or one of its routines is missing, one line
// says so on stderr and the forwarders answer METIS_ERROR, so the caller
// keeps its minimum-degree ordering.
#pragma once

// True when the library and its routines could be bound (opens it on the
// first call).
bool metis_available();

// For tests: the file name the next binding opens (nullptr: the system's
// libmetis.so.5); forgets the current binding.
void metis_library_file(const char *file);
