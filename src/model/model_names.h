// Name stores of a model: NUL-terminated names back to back, with the offset
// of each name. A model without names of a kind has neither store nor offsets.
#pragma once

struct ZQmodel;

// Replace a store by the given names (count of them; offsets get room for
// off_cap entries). The store keeps at least its old capacity. 0 or 2001; on
// failure the store is left empty.
int model_names_store(char **buf, int **off, int *size, int count, int off_cap, char *const *names);
// The name of row i / column j / cone k, or null when the model has none.
const char *model_row_name(const ZQmodel *model, int i);
const char *model_col_name(const ZQmodel *model, int j);
const char *model_cone_name(const ZQmodel *model, int k);
// Bytes in use of a store holding `count` names (0 without names).
int model_names_used(const char *buf, const int *off, int count);
