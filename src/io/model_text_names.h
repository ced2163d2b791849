// Names and numbers of the algebraic text writers (the text model format and
// the modelling-language export): cleaning reserved characters out of names,
// default names, and number texts that read back as the same double.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ZQmodel;

// The name with every character of `bad` replaced by '_'.
std::string io_clean_name(const char *name, const char *bad);

// Gives every empty entry of `names` its default name; when the names are
// then not all distinct, every entry gets its default name and the result is
// true (the caller logs it).
bool io_fill_default_names(std::vector<std::string> &names,
                           const std::function<std::string(int)> &default_name);

// "%c%07d" with the column's kind letter: C continuous, S semicontinuous,
// else I, or B for an integer column with bounds 0 and 1.
std::string io_default_column_name(const ZQmodel *m, int col);

// The value as "%+.16f" (trailing zeros after the point removed when
// `trim`), or as "%+.17g" when that text would not read back exactly or
// would exceed 255 characters.
std::string io_text_number(double v, bool trim);
// The shortest "%+.*g" text (15 to 17 digits) that reads back exactly.
std::string io_short_number(double v);
