// Shared pieces of the libraries this library opens by name at run time:
// the trace printer (switched on by one environment variable per module and
// read at every call, so tracing can be turned on and off while the process
// runs), the error printer, the candidate search that opens the first
// file of a list that loads, and the steps shared by libraries bound
// eagerly into a record of one environment (every entry point looked up at
// load time).
#pragma once

#include <cstdarg>

// How one lazily bound module traces and reports.
struct DynModule {
  const char *traceSwitch;  // environment variable that turns tracing on
  const char *lineStart;    // printf format of the label, e.g. "\n%s: "
  int printsErrors;         // 1: the error printer always writes
};

// The messages of a module's candidate search.
struct DynSearchTexts {
  const char *label;
  const char *start;
  const char *attempt;   // one %s: the candidate name
  const char *found;     // may hold %p: the handle
  const char *notFound;
};

// Trace printer: nothing (and 0) unless the switch is set and not empty;
// else the label line and the message to standard error, the message's
// length returned.
int dyn_print_debug(const DynModule &m, const char *label, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
// Error printer: like the trace printer whatever the switch says, or silent
// for modules whose printsErrors is 0.
int dyn_print_err(const DynModule &m, const char *label, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Candidate search over a null-ended list (empty names are skipped). A
// handle already in *handle is returned at once after the found trace.
// Opens with RTLD_NOW only and leaves the result in *handle.
void *dyn_search(const DynModule &m, const DynSearchTexts &t, const char *const *candidates,
                 void **handle);

// Eager binding: looks every name of a null-ended list up in the handle and
// stores the address in the slot of the same position (null when missing,
// after calling miss with the name). A missing entry point does not fail
// the load.
void dyn_eager_lookup(void *handle, const char *const *names, void (**slots)(),
                      void (*miss)(const char *name));
// Eager binding: closes the record's handle (null is fine); false when
// dlclose failed, the handle then counting as still open.
bool dyn_eager_close(void *handle);
