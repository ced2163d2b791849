// Error texts the numerical routines print without an environment: known
// codes give their built-in text, every other code the fallback.
#include <gtest/gtest.h>

#include <string>

#include "linalg/builtin_text.h"

namespace {

TEST(LinalgBuiltinText, KnownCodesAndFallback) {
  const struct {
    int code;
    const char *text;
  } cases[] = {
      {0, "No errors."},
      {2001, "Could not allocate enough memory."},
      {2003, "There is an error in the input model file."},
      {1, "Unknown error."},       // a slot the table leaves empty
      {-1, "Unknown error."},      // below the table
      {1000000, "Unknown error."}, // past the table
  };
  for (const auto &c : cases) EXPECT_EQ(std::string(linalg_builtin_error_text(c.code)), c.text) << c.code;
}

}  // namespace
