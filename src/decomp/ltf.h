// Row and column orders towards lower-triangular form, for the host
// (ZQfindLtf, ZQapplyLtf) and for the row ranking of the IIS analysis.
#pragma once

struct ZQmodel;

// Fills the four orders (position to column, position to row, and their
// inverses); the model is left unchanged.
int ltf_find(ZQmodel *model, int *colorder, int *roworder, int *colpos, int *rowpos);
