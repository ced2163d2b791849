// Size display, scenario and equivalent files, and solution reports of a
// stochastic model (see stoc_files.cpp and solution_reports.cpp).
#pragma once

#include "stoch/spdata.h"

// Logs the event tree's and the models' sizes at stochastic print level 2:
// 0, 2330 when the node or scenario count does not fit an int, and the
// codes of the information items.
int ZOV_dispStocStats(SPData *data);
// Reports of one scenario or node: to `path`, or standard output when null.
// 0, 2001, 2002, 2010, 2012 a bad scenario or stage, 2309, and the codes of
// the solution getters (returned before any file is made).
int XSPIO_writeScenarioSolutionFile(SPData *data, int scenario, const char *path);
int XSPIO_writeNodeSolutionFile(SPData *data, int scenario, int stage, const char *path);
