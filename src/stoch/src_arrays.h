// Text pieces shared by the source writers: the language of a program, its
// comment lines and its array and string declarations, each in the form
// the language's programs use (see src_arrays.cpp).
#pragma once

#include <cstdio>

namespace src_text {

enum class Lang { C, VB, Lua };

constexpr int kSrcPerLine = 6;  // array elements before a line break
// The error check after each load call of the C programs and dumps.
inline constexpr char kSrcErrorCheck[] =
    "\n  if (errorcode !=0) { fprintf(stdout,\"\\nError=%d\\n\",errorcode); exit(1);}\n";

struct Out {
  FILE *fp;
  Lang lang;
  const char *pick(const char *c, const char *vb, const char *lua) const {
    return lang == Lang::C ? c : lang == Lang::VB ? vb : lua;
  }
  void put(const char *c, const char *vb, const char *lua) const { std::fputs(pick(c, vb, lua), fp); }
};

// A comment line given in its C form; its leading slashes become the
// language's comment characters.
void comment(const Out &o, const char *c_text);
// Arrays of the model-data programs; VB writes nothing for a null array.
// `c_end` closes a C double or character array.
void doubles(const Out &o, const char *name, const double *v, int n, const char *c_end);
void ints(const Out &o, const char *name, const int *v, int n);
// Character data: a C array, a VB or Lua string.
void chars(const Out &o, const char *name, const char *v, int n, const char *c_end);
// A VB character array of the instruction-list program (elements in
// double quotes, closed by "0").
void vb_char_array(FILE *fp, const char *name, const char *v, int n);

}  // namespace src_text
