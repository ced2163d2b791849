// Name lookup tables of a model's row, column and cone names.
#pragma once

struct model_name_index;

// A new empty index (null when out of memory).
model_name_index *model_name_index_new();
void model_name_index_delete(model_name_index **index);
// 0 on insert, 2032 when the name is already present, 2001 when out of memory.
int model_name_index_insert(model_name_index *index, const char *name, int pos);
// The position of a name, or -1.
int model_name_index_find(const model_name_index *index, const char *name);
