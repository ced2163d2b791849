/* The public header must compile as plain C. */
#include "tarvo.h"

int tarvo_header_compiles_in_c(void) { return 0; }
