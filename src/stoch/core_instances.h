// Core instances: the states of the split core's stochastic elements and
// the core's current state as a model of its own (see core_instances.cpp).
#pragma once

#include "stoch/spdata.h"

// Scenario codes of an instance besides a scenario index >= 0.
constexpr int SP_SCEN_DEFAULT = -1;  // the core's default values
constexpr int SP_SCEN_AVERAGE = -2;  // the probability-weighted average
constexpr int SP_SCEN_MEDIAN = -3;   // the median scenario
constexpr int SP_SCEN_PROBE = -4;    // the core's current values, nothing reset

// Writes the instance of `code` into an empty model (names when asked):
// 0, 2309, 2010, 2012 a bad code, 2015 an inconsistent core, 2029 a core
// with cones or sets, and the codes of the model loaders.
int ZOV_core2Model(SPData *data, ZQmodel *target, int code, int names, double *prob);
int ZOV_modifyCoreByScenario(SPCore *core, SPEventTree *ev, int scenario, double *prob);
int ZOV_modifyCoreByNode(SPCore *core, SPEventTree *ev, int node, double *prob);
int ZOV_modifyCoreByEvent(SPCore *core, int stage, const SPEvent *event, int outcome, double *prob,
                          int unused);
int ZOV_modifyCoreByScenNode(SPCore *core, int stage, const SPScenarioTree *tree, int node,
                             double *prob);
int ZOV_modifyCoreBySpar(SPCore *core, int k, double value, int mark);
int ZOV_setCoreToDefaultByStage(SPCore *core, int stage);
int ZOV_setCoreToAverage(SPData *data);
int ZOV_setCoreToMedian(SPData *data);
int ZOV_getStocParOutcomesInternal(SPData *data, int scenario, double *values, double *prob);
int ZOV_getDefaultValueByIstv(const SPCore *core, int k, double *value);
int ZOV_passDefaults2CModel(SPCore *core, ZQmodel *model);
