// Translation between opcode names (EP_...) and codes, for the text formats
// that write instruction lists and for the displays of code.
#pragma once

#include "tarvo.h"

// Buffer size that holds every opcode name with its terminating NUL.
constexpr int kOpcodeNameSize = 16;

// The code of an exact, case-sensitive name; -1 for an unknown name.
int str2code(const char *name);
// Writes the name of `code` into `buffer` (at least kOpcodeNameSize bytes);
// the empty text for an unnamed or out-of-range code.
void code2str(int code, char *buffer);
