/* libtarvo64: models written as postfix instruction lists. A row is a run of
   code words: an opcode (1001-1190, below) followed by its inline operand
   words; the word 0 is an erased word that every reader skips. */
#ifndef TARVO_INSTRUCT_H
#define TARVO_INSTRUCT_H

#include "base.h"

/* Opcodes. 1096, 1097 and 1099 have no name; 1099 is always refused. */
#define EP_PLUS 1001
#define EP_MINUS 1002
#define EP_MULTIPLY 1003
#define EP_DIVIDE 1004
#define EP_POWER 1005
#define EP_EQUAL 1006
#define EP_NOT_EQUAL 1007
#define EP_LTOREQ 1008
#define EP_GTOREQ 1009
#define EP_LTHAN 1010
#define EP_GTHAN 1011
#define EP_AND 1012
#define EP_OR 1013
#define EP_NOT 1014
#define EP_PERCENT 1015
#define EP_POSATE 1016
#define EP_NEGATE 1017
#define EP_ABS 1018
#define EP_SQRT 1019
#define EP_LOG 1020
#define EP_LN 1021
#define EP_PI 1022
#define EP_SIN 1023
#define EP_COS 1024
#define EP_TAN 1025
#define EP_ATAN2 1026
#define EP_ATAN 1027
#define EP_ASIN 1028
#define EP_ACOS 1029
#define EP_EXP 1030
#define EP_MOD 1031
#define EP_FALSE 1032
#define EP_TRUE 1033
#define EP_IF 1034
#define EP_PSN 1035
#define EP_PSL 1036
#define EP_LGM 1037
#define EP_SIGN 1038
#define EP_FLOOR 1039
#define EP_FPA 1040
#define EP_FPL 1041
#define EP_PEL 1042
#define EP_PEB 1043
#define EP_PPS 1044
#define EP_PPL 1045
#define EP_PTD 1046
#define EP_PCX 1047
#define EP_WRAP 1048
#define EP_PBNO 1049
#define EP_PFS 1050
#define EP_PFD 1051
#define EP_PHG 1052
#define EP_RAND 1053
#define EP_USER 1054
#define EP_SUM 1055
#define EP_AVG 1056
#define EP_MIN 1057
#define EP_MAX 1058
#define EP_NPV 1059
#define EP_VAND 1060
#define EP_VOR 1061
#define EP_PUSH_NUM 1062
#define EP_PUSH_VAR 1063
#define EP_NORMDENS 1064
#define EP_NORMINV 1065
#define EP_TRIAINV 1066
#define EP_EXPOINV 1067
#define EP_UNIFINV 1068
#define EP_MULTINV 1069
#define EP_USRCOD 1070
#define EP_SUMPROD 1071
#define EP_SUMIF 1072
#define EP_VLOOKUP 1073
#define EP_VPUSH_NUM 1074
#define EP_VPUSH_VAR 1075
#define EP_VMULT 1076
#define EP_SQR 1077
#define EP_SINH 1078
#define EP_COSH 1079
#define EP_TANH 1080
#define EP_ASINH 1081
#define EP_ACOSH 1082
#define EP_ATANH 1083
#define EP_LOGB 1084
#define EP_LOGX 1085
#define EP_LNX 1086
#define EP_TRUNC 1087
#define EP_NORMSINV 1088
#define EP_INT 1089
#define EP_PUSH_STR 1090
#define EP_VPUSH_STR 1091
#define EP_PUSH_SPAR 1092
#define EP_NORMPDF 1093
#define EP_NORMCDF 1094
#define EP_LSQ 1095
#define EP_XEXPNAX 1098
#define EP_PBT 1100
#define EP_PBTINV 1101
#define EP_PBNINV 1102
#define EP_PCC 1103
#define EP_PCCINV 1104
#define EP_PCXINV 1105
#define EP_EXPN 1106
#define EP_PFDINV 1107
#define EP_PGA 1108
#define EP_PGAINV 1109
#define EP_PGE 1110
#define EP_PGEINV 1111
#define EP_PGU 1112
#define EP_PGUINV 1113
#define EP_PHGINV 1114
#define EP_PLA 1115
#define EP_PLAINV 1116
#define EP_PLG 1117
#define EP_PLGINV 1118
#define EP_LGT 1119
#define EP_LGTINV 1120
#define EP_LGNM 1121
#define EP_LGNMINV 1122
#define EP_NGBN 1123
#define EP_NGBNINV 1124
#define EP_NRM 1125
#define EP_PPT 1126
#define EP_PPTINV 1127
#define EP_PPSINV 1128
#define EP_PTDINV 1129
#define EP_TRIAN 1130
#define EP_UNIFM 1131
#define EP_PWB 1132
#define EP_PWBINV 1133
#define EP_NRMINV 1134
#define EP_TRIANINV 1135
#define EP_EXPNINV 1136
#define EP_UNIFMINV 1137
#define EP_MLTNMINV 1138
#define EP_BTDENS 1139
#define EP_BNDENS 1140
#define EP_CCDENS 1141
#define EP_CXDENS 1142
#define EP_EXPDENS 1143
#define EP_FDENS 1144
#define EP_GADENS 1145
#define EP_GEDENS 1146
#define EP_GUDENS 1147
#define EP_HGDENS 1148
#define EP_LADENS 1149
#define EP_LGDENS 1150
#define EP_LGTDENS 1151
#define EP_LGNMDENS 1152
#define EP_NGBNDENS 1153
#define EP_NRMDENS 1154
#define EP_PTDENS 1155
#define EP_PSDENS 1156
#define EP_TDENS 1157
#define EP_TRIADENS 1158
#define EP_UNIFDENS 1159
#define EP_WBDENS 1160
#define EP_RADIANS 1161
#define EP_DEGREES 1162
#define EP_ROUND 1163
#define EP_ROUNDUP 1164
#define EP_ROUNDDOWN 1165
#define EP_ERF 1166
#define EP_PBN 1167
#define EP_PBB 1168
#define EP_PBBINV 1169
#define EP_BBDENS 1170
#define EP_PSS 1171
#define EP_SSDENS 1172
#define EP_SSINV 1173
#define EP_POSD 1174
#define EP_SETS 1175
#define EP_CARD 1176
#define EP_STDEV 1177
#define EP_LMTD 1178
#define EP_RLMTD 1179
#define EP_LOGIT 1180
#define EP_ALLDIFF 1181
#define EP_SIGNPOWER 1182
#define EP_QUADPROD 1183
#define EP_ATAN2R 1184
#define EP_XPOWDIVAB 1185
#define EP_LOGABEXPX 1186
#define EP_LOGSUMEXP 1187
#define EP_LOGSUMAEXP 1188
#define EP_EXPMODIV 1189
#define EP_POWERUTILITY 1190

/* Reserved number operands of EP_PUSH_NUM and EP_VPUSH_NUM. */
#define ZQ_NUMOP_BIGM (-1)  /* ZQ_DPARAM_MIP_LBIGM at load time */
#define ZQ_NUMOP_DELTA (-2) /* ZQ_DPARAM_MIP_DELTA at load time */
#define ZQ_NUMOP_INF (-3)   /* 1e30 */
#define ZQ_NUMOP_BIG (-4)   /* 1e15 */
#define ZQ_NUMOP_EPS (-5)   /* 5e-15 */
#define ZQ_NUMOP_ONE (-6)
#define ZQ_NUMOP_MINUS_ONE (-7)
#define ZQ_NUMOP_ZERO (-8)

ZQ_EXTERN_C_BEGIN

/* Loads a whole model given as instruction lists. The model must hold no
   rows and no columns. Objectives and constraints are code blocks of
   panInstruct (begins and lengths), numbers are operands of EP_PUSH_NUM. */
ZQ_API int ZQloadInstruct(ZQmodel *model, int nCons, int nObjs, int nVars, int nNumbers,
                          const int *panObjSense, const char *pszConType, const char *pszVarType,
                          const int *panInstruct, int nInstruct, const int *paiVars,
                          const double *padNumVal, const double *padVarVal, const int *paiObjBeg,
                          const int *panObjLen, const int *paiConBeg, const int *panConLen,
                          const double *padLB, const double *padUB);
ZQ_API int ZQloadNLPCode(ZQmodel *model, int nCons, int nObjs, int nVars, int nNumbers,
                         const int *panObjSense, const char *pszConType, const char *pszVarType,
                         const int *panInstruct, int nInstruct, const int *paiVars,
                         const double *padNumVal, const double *padVarVal, const int *paiObjBeg,
                         const int *panObjLen, const int *paiConBeg, const int *panConLen,
                         const double *padLB, const double *padUB);
/* The linearization record of a loaded model; every output may be null. */
ZQ_API int ZQgetLnzInfo(ZQmodel *model, int *rows_before, int *cols_before, int *ints_before,
                        int *rows_added, int *cols_added, int *ints_added, int *nobj_lin,
                        int *ncon_lin, int *obj_list, int *con_list);
/* A dense black-box model: the objective and every row are one call of the
   model's user function (ZQsetUsercalc) with the row (-1 the objective) and
   all columns as arguments. */
ZQ_API int ZQloadNLPDense(ZQmodel *model, int nrows, int ncols, int objsense, const char *contypes,
                          const char *vartypes, const double *start, const double *lb,
                          const double *ub);
/* Input builder: appends a variable v (type 'C', bounds [0, 1e30]) and the
   row v >= 0 (code EP_PUSH_VAR v, type 'G') to the caller's growing arrays.
   *nvars, *ncons and *ncode grow by 1, 1 and 2. The caller's arrays need room
   for: code *ncode + 2 words; constraint begins *ncons + 2 entries (begin of
   row *ncons must already be *ncode); constraint lengths and types *ncons + 1;
   variable types, bounds and the optional per-variable array *nvars + 1. */
ZQ_API int ZQaddInstructDummyVariable(int *nvars, int *ncons, int *ncode, int *conbeg, int *conlen,
                                      int *code, char *vartypes, char *contypes, double *lb,
                                      double *ub, int *var_extra, int *con_extra);

/* Relaxes the nonlinear part of a loaded instruction-list model in place:
   mode 1 gives every nonlinear operator an auxiliary variable and a defining
   row, modes 2 and above add linear envelope rows (3 and 13 bounds only),
   -1 to -5 rewrite only the objective (elastic or epigraph form, zero, a new
   variable), 0 packs the lists. The model's data are rebuilt from the
   rewritten lists. 2010 null model, 2033 no instruction list. */
ZQ_API int ZQconvexrelaxModel(ZQmodel *model, int mode);

/* String operands: a string's value is its rank among the distinct texts in
   byte order (from 1). */
ZQ_API int ZQloadStringData(ZQmodel *model, int nstrings, char **texts);
ZQ_API int ZQloadString(ZQmodel *model, const char *text);
ZQ_API int ZQbuildStringData(ZQmodel *model);
ZQ_API int ZQgetStringValue(ZQmodel *model, int index, double *value);
ZQ_API int ZQdeleteStringData(ZQmodel *model);
ZQ_API int ZQdeleteString(ZQmodel *model);

/* Splits every row of the loaded lists into linear, quadratic and nonlinear
   parts and loads the linear and quadratic parts into the model's data. */
ZQ_API int ZQparseModel(ZQmodel *model);
/* Rebuilds every row of the loaded lists for the relaxation: with the
   option bits of ZQ_IPARAM_NLP_CR_ALG_REFORM (0: rows unchanged) nonlinear
   rows have their products of sums multiplied out, rows marked for removal
   become the constant 0, and the lists are packed. 2033 without lists. */
ZQ_API int ZQReformModel(ZQmodel *model);

/* Runs the code of one row (row >= 0) or of the stretch [first, end) (row
   -1) of list `list` (0 objectives, 1 constraints). mode 0 form analysis,
   1-3 value and forward derivative along variable `var`, -2 reverse
   gradient, 4 second order at level `var`, other negative modes range only.
   Every output may be null. */
ZQ_API int ZQexecuteInstruct(ZQmodel *model, int mode, int list, int row, int var, int first,
                             int end, const double *x, const double *lb, const double *ub,
                             double *value, double *deriv, double *lower, double *upper);
/* The Jacobian of all rows in compressed-row form (row 0 the objective). */
ZQ_API int ZQgetJac(ZQmodel *model, int *nnz, int *nnz_obj, int *row_beg, int *cols, double *values,
                    const double *x);
/* The Hessian of all rows from the model's quadratic data: per model row
   (row 0 the objective) a block of entries (first index, second index,
   value); row_beg has ncons + 2 entries. Every output may be null; with a
   point the values are those at the point. */
ZQ_API int ZQgetHess(ZQmodel *model, int *nnz, int *row_beg, int *idx1, int *idx2, double *values,
                     const double *x);
/* Turns a model loaded through the linear interface (with its quadratic
   terms and cones) into an instruction-list model. */
ZQ_API int ZQloadData2Inst(ZQmodel *model);
/* Appends variables, numbers, rows and code to a loaded model and rebuilds
   it from its instruction lists. paiCons gives per constraint piece -1 (a
   new row) or the existing row it is added to; null: all new rows. */
ZQ_API int ZQaddInstruct(ZQmodel *model, int nCons, int nObjs, int nVars, int nNumbers,
                         const int *panObjSense, const char *pszConType, const char *pszVarType,
                         const int *panInstruct, int nInstruct, const int *paiCons,
                         const double *padNumVal, const double *padVarVal, const int *paiObjBeg,
                         const int *panObjLen, const int *paiConBeg, const int *panConLen,
                         const double *padLB, const double *padUB);
/* A row's property (its convexity code 0-6; row -1 the objective) and a
   variable's branching priority for the global solver (clamped to
   [-100, 100]). */
ZQ_API int ZQsetConstraintProperty(ZQmodel *model, int row, int code);
ZQ_API int ZQsetGOPVariablePriority(ZQmodel *model, int var, int priority);
/* Row-wise load of a linear model: begin with the variables, add numbers,
   the objective row and every constraint row as postfix code, then build. */
ZQ_API int ZQloadLPInstRowWise(ZQmodel *model, int ncons, int nobjs, int nvars,
                               const char *vartypes, const int *tags, const double *start,
                               const double *lb, const double *ub);
ZQ_API int ZQaddLRWNumbers(ZQmodel *model, int n, const double *values, int *indices);
ZQ_API int ZQaddLRWobjective(ZQmodel *model, int sense, int n, const int *code, int *index);
ZQ_API int ZQaddLRWconstraint(ZQmodel *model, char type, int n, const int *code, int *index);
ZQ_API int ZQbuildLRWModel(ZQmodel *model);
/* Prints the expression tree of one row (-1 the objective) to standard
   output: its in-order, pre-order and post-order labels and a drawing. */
ZQ_API int ZQdisplayExprTree(ZQmodel *model, int row);
/* One operator evaluated at the arguments args (operands in push order, the
   count first for the counted operators). A refused argument answers 2025
   with its index in *result. */
ZQ_API int ZQcomputeFunction(int opcode, const double *args, double *result);
/* Rewrites the loaded lists' products with binary or short-integer factors,
   functions of small integer expressions, MOD, ABS, MIN and MAX (level 1)
   and, at level 2, also the comparisons, AND, OR, NOT, IF, SIGN, FLOOR and
   INT into mixed-integer linear rows. 2033 without lists. */
ZQ_API int ZQlinearizeModel(ZQmodel *model, int level);

ZQ_EXTERN_C_END

#endif /* TARVO_INSTRUCT_H */
