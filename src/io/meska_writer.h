// Modelling-language export and the text utilities that come with it: the
// quadratic block writer (shared with the MPX writer), name cleaning, and
// trimming and file tests used by the tuner and the parameter-file writer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct ZQmodel;

// Writes quadratic block `block` of the model as 0.5 * ( v * a * b ... ),
// with `names` the written column names and `sep` between a value and its
// names; off-diagonal entries are doubled. A blank line follows every fifth
// entry.
void ZQappendQMatrix(ZQmodel *model, int block, const std::vector<std::string> &names, FILE *fp,
                     char sep);
// Replaces every character of " \t\n\r+-<>=!.]" in the name by '_'.
char *meskafyname(char *name);
// Removes trailing and leading white space in place; returns the text.
char *ZQI_strtrim(char *text);
// 1 when the file's status can be read, else 0.
int ZQI_IsFileExist(const char *path);
