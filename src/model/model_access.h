// Typed reads of a model's parameters and information items for code inside
// the library. They give exactly the answers of the exported getters
// (`ZQgetModelParameter`, `ZQgetModelIntParameter`, `ZQgetModelDouParameter`,
// `ZQgetInfo`), which are thin wrappers over them; internal code calls these
// so that it never goes through the exported interface.
#pragma once

#include "tarvo.h"

// A parameter of the model's own copies by id; value points to an int or a
// double as the catalogue types the id. 2010 for null pointers.
int model_get_param(ZQmodel *model, int id, void *value);
// Integer parameter by id (model record, catalogue, stochastic or listed items).
int model_get_int_param(ZQmodel *model, int id, int *value);
// Double parameter by id (model record, catalogue, stochastic or listed items).
int model_get_dou_param(ZQmodel *model, int id, double *value);
// Information item by id: int, double or text (up to 256 bytes) at result.
// A null result answers 0 and reads nothing; a null model answers the
// version and platform items only.
int model_get_info(ZQmodel *model, int item, void *result);
