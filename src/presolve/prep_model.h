// The presolved child of a model: a reduced copy made by the presolve that
// the model's type and presolve level select, for callers that work on the
// presolved form (symmetry search, multistart workers, model output).
#pragma once

struct ZQmodel;

// Presolves model and returns the reduced model, or null with the error in
// *err (err may be null): 2010 for a null model, 2009 when the presolve
// level is 0, the model is inside an internal solve or no presolved model
// results, 2029 when the presolve the model needs is not part of this
// build. A continuous presolve that reduced the model leaves the child
// attached as the model's presolved child; the LP presolve of the simplex
// (presolve level bit 8192) returns its child unattached to the caller.
ZQmodel *ZQcreatePrepModel(ZQmodel *model, int *err);

// The presolved child of a copy of model's parent, made with the parent's
// LP, NLP and MIP print levels silenced: 2010 for a null model, 2009 when
// the model has no parent, else the error of the copy or of the presolve.
// The copy stays in the environment; it keeps an attached child.
ZQmodel *ZQcopyPrepModel(ZQmodel *model, int *err);
