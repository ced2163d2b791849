// Precondition checks of the generic containers (dictionary, list, hash
// table). A violation is a programming error of the caller: the condition text
// goes to standard error and the process ends.
//
// FOUND_ASSERT checks are cheap and always active. FOUND_VERIFY checks walk a
// whole container (membership scans, full consistency checks after each
// change); they cost time linear in the container size and are therefore
// active only in builds without NDEBUG.
#pragma once

[[noreturn]] void found_assert_fail(const char *cond, const char *file, int line);

#define FOUND_ASSERT(cond) ((cond) ? (void)0 : found_assert_fail(#cond, __FILE__, __LINE__))

#ifdef NDEBUG
#define FOUND_VERIFY(cond) ((void)0)
#else
#define FOUND_VERIFY(cond) FOUND_ASSERT(cond)
#endif
