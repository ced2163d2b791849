// The OSI wrapper back end (see osi_wrapper.cpp): the record the wrapper
// library receives, and the loader the library selection calls.
#pragma once

#include "tarvo.h"

namespace tarvo_osi {

// The back end's data as the wrapper sees it: 72 bytes, fixed layout.
struct tarvoosi_relay_table {
  void *reserved0;      // offset 0: zero
  ZQenv *env;           // offset 8: environment that loaded the back end first
  void *reserved1[3];   // offset 16: zero
  void *handle;         // offset 40: the wrapper's library handle
  char *name;           // offset 48: [255] OSI library name of that environment
  int backend_id;       // offset 56: 6 CPLEX, 8 CLP, 12 CBC, 13 Xpress, else the vendor id
  int vendor_id;        // offset 60: vendor id of the first load
  void **table;         // offset 64: entry points by name, null until looked up
};

}  // namespace tarvo_osi

// Opens the wrapper when the process has not, and installs the back end
// with the vendor id: 0, 2010, 2029 (vendor 7 naming no known solver),
// 2001, 2080, or the installation's code.
int ZQloadOSI(ZQenv *env, int vendor);
// Releases the process-wide binding; always 2029 (the caller ignores it).
int ZQunloadOSI(ZQenv *env);
