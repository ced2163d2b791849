/* libtarvo64: the event tree of a stochastic model and what is read from it
   once it is built: node and scenario probabilities and paths, the
   stochastic information items, core instances as scenario models, the
   deterministic equivalents, and scenario and node solutions. Nodes are
   numbered stage by stage from 0; scenario s is the path that ends at the
   s-th node of the last stage. */
#ifndef TARVO_STOCH_TREE_H
#define TARVO_STOCH_TREE_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* Stochastic information items (with ZQ_IINFO_NUM_SPARS and
   ZQ_SINFO_STOC_THREAD_LOAD of results.h), asked with ZQgetStocInfo or the
   model-level ZQgetInfo (index -1). IINFO items answer an int, DINFO items
   a double, SINFO items a text of up to 255 characters. */
#define ZQ_SINFO_CORE_FILENAME 12953
#define ZQ_SINFO_STOC_FILENAME 12954
#define ZQ_SINFO_TIME_FILENAME 12955
#define ZQ_DINFO_STOC_EVOBJ 13201
#define ZQ_DINFO_STOC_EVPI 13202
#define ZQ_DINFO_STOC_PINFEAS 13203
#define ZQ_DINFO_STOC_DINFEAS 13204
#define ZQ_DINFO_STOC_SPARE_2 13205
#define ZQ_DINFO_STOC_SPARE_1 13206
#define ZQ_IINFO_STOC_SIM_ITER 13207
#define ZQ_IINFO_STOC_BAR_ITER 13208
#define ZQ_IINFO_STOC_NLP_ITER 13209
#define ZQ_IINFO_STOC_NUM_RHS_PARS 13210
#define ZQ_IINFO_STOC_NUM_COST_PARS 13211
#define ZQ_IINFO_STOC_NUM_LOWER_PARS 13212
#define ZQ_IINFO_STOC_NUM_UPPER_PARS 13213
#define ZQ_IINFO_STOC_NUM_OBJ_INSTR_PARS 13214
#define ZQ_IINFO_STOC_NUM_ROW_INSTR_PARS 13215
#define ZQ_IINFO_STOC_NUM_COEF_PARS 13216
#define ZQ_DINFO_STOC_TOTAL_TIME 13217
#define ZQ_IINFO_STOC_STATUS 13218
#define ZQ_IINFO_STOC_STAGE_BY_NODE 13219
#define ZQ_IINFO_STOC_NUM_SCENARIOS 13220
#define ZQ_DINFO_STOC_NUM_SCENARIOS 13221
#define ZQ_IINFO_STOC_NUM_STAGES 13222
#define ZQ_IINFO_STOC_NUM_NODES 13223
#define ZQ_DINFO_STOC_NUM_NODES 13224
#define ZQ_IINFO_STOC_NUM_NODES_STAGE 13225
#define ZQ_DINFO_STOC_NUM_NODES_STAGE 13226
#define ZQ_IINFO_STOC_SPARE_3 13227
#define ZQ_IINFO_STOC_DETEQ_COL_OFFSET 13228
#define ZQ_IINFO_STOC_DETEQ_ROW_OFFSET 13229
#define ZQ_IINFO_STOC_NUM_COLS_DETEQI 13230
#define ZQ_DINFO_STOC_NUM_COLS_DETEQI 13231
#define ZQ_IINFO_STOC_NUM_ROWS_DETEQI 13232
#define ZQ_DINFO_STOC_NUM_ROWS_DETEQI 13233
#define ZQ_IINFO_STOC_NUM_COLS_DETEQE 13234
#define ZQ_DINFO_STOC_NUM_COLS_DETEQE 13235
#define ZQ_IINFO_STOC_NUM_ROWS_DETEQE 13236
#define ZQ_DINFO_STOC_NUM_ROWS_DETEQE 13237
#define ZQ_IINFO_STOC_NUM_COLS_SCENARIOS 13238
#define ZQ_IINFO_STOC_NUM_NAC 13239
#define ZQ_IINFO_STOC_NUM_COLS_CORE 13240
#define ZQ_IINFO_STOC_NUM_ROWS_CORE 13241
#define ZQ_IINFO_STOC_NUM_COLS_STAGE 13242
#define ZQ_IINFO_STOC_NUM_ROWS_STAGE 13243
#define ZQ_IINFO_STOC_NUM_NBF_CUTS 13244
#define ZQ_IINFO_STOC_NUM_NBO_CUTS 13245
#define ZQ_IINFO_STOC_DETEQE_11005 13252
#define ZQ_IINFO_STOC_DETEQE_11006 13253
#define ZQ_IINFO_STOC_DETEQE_11007 13254
#define ZQ_IINFO_STOC_DETEQE_11008 13255
#define ZQ_IINFO_STOC_DETEQE_11009 13256
#define ZQ_IINFO_STOC_NUM_NONZ_DETEQE 13259
#define ZQ_IINFO_STOC_NUM_BIN_DETEQE 13260
#define ZQ_IINFO_STOC_NUM_INT_DETEQE 13261
#define ZQ_IINFO_STOC_NUM_CONT_DETEQE 13262
#define ZQ_IINFO_STOC_NUM_QC_NONZ_DETEQE 13263
#define ZQ_IINFO_STOC_NUM_NLP_NONZ_DETEQE 13264
#define ZQ_IINFO_STOC_NUM_NLPOBJ_NONZ_DETEQE 13265
#define ZQ_IINFO_STOC_DETEQI_11005 13266
#define ZQ_IINFO_STOC_DETEQI_11006 13267
#define ZQ_IINFO_STOC_DETEQI_11007 13268
#define ZQ_IINFO_STOC_DETEQI_11008 13269
#define ZQ_IINFO_STOC_DETEQI_11009 13270
#define ZQ_IINFO_STOC_NUM_NONZ_DETEQI 13271
#define ZQ_IINFO_STOC_NUM_BIN_DETEQI 13272
#define ZQ_IINFO_STOC_NUM_INT_DETEQI 13273
#define ZQ_IINFO_STOC_NUM_CONT_DETEQI 13274
#define ZQ_IINFO_STOC_NUM_QC_NONZ_DETEQI 13275
#define ZQ_IINFO_STOC_NUM_NLP_NONZ_DETEQI 13276
#define ZQ_IINFO_STOC_NUM_NLPOBJ_NONZ_DETEQI 13277
#define ZQ_IINFO_STOC_NUM_BLOCK_EVENTS 13278
#define ZQ_IINFO_STOC_NUM_INDEP_EVENTS 13279
#define ZQ_IINFO_STOC_NUM_PARAM_EVENTS 13280
#define ZQ_IINFO_STOC_NUM_EXPLICIT_SCENARIOS 13281
#define ZQ_IINFO_STOC_NUM_INSTR_PARS 13285
#define ZQ_IINFO_STOC_WS_FAIL_SCENARIO 13286
#define ZQ_DINFO_STOC_EVMU 13287
#define ZQ_DINFO_STOC_WS_OBJ 13288
#define ZQ_DINFO_STOC_AVG_OBJ 13289
#define ZQ_IINFO_STOC_NUM_NLP_VARS_DETEQE 13292
#define ZQ_IINFO_STOC_NUM_NLP_CONS_DETEQE 13293
#define ZQ_DINFO_STOC_BEST_BOUND 13294
#define ZQ_DINFO_STOC_BEST_OBJ 13295
#define ZQ_DINFO_STOC_BENCH_OBJ 13296
#define ZQ_IINFO_STOC_NUM_CHANCE_SETS 13299
#define ZQ_IINFO_STOC_NUM_CHANCE_ROWS 13300
#define ZQ_IINFO_STOC_QUICKBACK_ACTIVE 13301
#define ZQ_IINFO_STOC_LPCOUNT 13302
#define ZQ_IINFO_STOC_MIP_LPCOUNT 13303
#define ZQ_IINFO_STOC_MIPCOUNT 13304
#define ZQ_DINFO_STOC_SOLVE_TIME 13305
#define ZQ_DINFO_STOC_CORR_DIFF_1 13306
#define ZQ_DINFO_STOC_CORR_DIFF_2 13307
#define ZQ_DINFO_STOC_CORR_DIFF_3 13308
#define ZQ_IINFO_STOC_NUM_CHANCE_EQ_ROWS 13309
#define ZQ_IINFO_STOC_NUM_STOC_ROWS 13310
#define ZQ_IINFO_STOC_CC_NUM_ON 13311
#define ZQ_IINFO_STOC_NUM_COLS_DETEQC 13312
#define ZQ_IINFO_STOC_NUM_ROWS_DETEQC 13313
#define ZQ_IINFO_STOC_DETEQC_11005 13314
#define ZQ_IINFO_STOC_DETEQC_11006 13315
#define ZQ_IINFO_STOC_DETEQC_11007 13316
#define ZQ_IINFO_STOC_DETEQC_11008 13317
#define ZQ_IINFO_STOC_DETEQC_11009 13318
#define ZQ_IINFO_STOC_NUM_NONZ_DETEQC 13319
#define ZQ_IINFO_STOC_NUM_BIN_DETEQC 13320
#define ZQ_IINFO_STOC_NUM_INT_DETEQC 13321
#define ZQ_IINFO_STOC_NUM_CONT_DETEQC 13322
#define ZQ_IINFO_STOC_NUM_QC_NONZ_DETEQC 13323
#define ZQ_IINFO_STOC_NUM_NLP_NONZ_DETEQC 13324
#define ZQ_IINFO_STOC_NUM_NLPOBJ_NONZ_DETEQC 13325
#define ZQ_IINFO_STOC_NUM_NLP_CONS_DETEQC 13326
#define ZQ_IINFO_STOC_NUM_NLP_VARS_DETEQC 13327
#define ZQ_IINFO_STOC_DETEQC_11001 13328
#define ZQ_IINFO_STOC_DETEQE_11001 13329
#define ZQ_DINFO_STOC_CC_LEVEL 13340
#define ZQ_IINFO_STOC_THREADS 13341
#define ZQ_IINFO_STOC_NUM_STOC_EQ_ROWS 13343
#define ZQ_IINFO_STOC_NUM_BUCKETS 13345

/* An information item of the stochastic data (the sample when one was
   drawn); `index` is a stage, node or set where the item takes one, -1
   otherwise: 0, 2010, 2009 without stochastic data or when the data the
   item needs are missing, 2012 / 2024 an index out of range. Items of the
   event tree count it first. */
ZQ_API int ZQgetStocInfo(ZQmodel *model, int item, int index, void *result);
/* Chance-set items of the chance-constrained equivalent: ZQ_DINFO_PINFEAS
   (the indicator of `set` in `scenario`), ZQ_IINFO_STOC_CC_NUM_ON and
   ZQ_DINFO_STOC_CC_LEVEL. */
ZQ_API int ZQgetStocCCPInfo(ZQmodel *model, int item, int scenario, int set, void *result);

/* Unconditional probability of reaching node `node` (the model's own
   stochastic data, not a sample): 0, 2010, 2309, 2012 a negative node, 2015
   a node beyond the tree, 2359 with continuous parameters up to its stage. */
ZQ_API int ZQgetProbabilityByNode(ZQmodel *model, int node, double *prob);
/* The nodes of scenario `scenario`, leaf first (`nodes` holds one entry per
   stage), and the probability of a scenario. The tree is built on the first
   such query: 2330 with continuous parameters, 2360 beyond the scenario
   limit; 2012 (path) or 2015 (probability) for a scenario outside it. */
ZQ_API int ZQgetNodeListByScenario(ZQmodel *model, int scenario, int *nodes, int *length);
ZQ_API int ZQgetProbabilityByScenario(ZQmodel *model, int scenario, double *prob);

ZQ_EXTERN_C_END

#endif
