// Checks of a path before a reader opens it. fopen succeeds on a directory
// on this platform (reading it then fails), so a reader that does not ask
// would report "nothing read" as success, or a format error, where the file
// could not be opened at all; a binary file given to a text reader would
// likewise read as an empty text.
#pragma once

// True when the path names an existing directory.
bool input_path_is_directory(const char *path);

// 0 for a readable regular text file; 2002 when the path cannot be opened or
// names a directory; 2003 when the first 64 KB hold a zero byte (a binary
// file, not text).
int input_check_text_file(const char *path);
