/* libtarvo64 error codes. Every exported function that returns an int
   answers 0 for success or one of these codes; ZQgetErrorMessage gives the text. */
#ifndef TARVO_ERRORS_H
#define TARVO_ERRORS_H

#define ZQERR_NO_ERROR                               0  /* No errors. */
#define ZQERR_OUT_OF_MEMORY                          2001  /* Could not allocate enough memory. */
#define ZQERR_CANNOT_OPEN_FILE                       2002  /* Could not open file for problem I/O. */
#define ZQERR_BAD_MPS_FILE                           2003  /* There is an error in the input model file. */
#define ZQERR_BAD_CONSTRAINT_TYPE                    2004  /* An invalid constraint type was found. */
#define ZQERR_BAD_MODEL                              2005  /* Model data is inconsistent. */
#define ZQERR_BAD_SOLVER_TYPE                        2006  /* Specified solver type is not known. */
#define ZQERR_BAD_OBJECTIVE_SENSE                    2007  /* Specified objective sense is invalid. */
#define ZQERR_BAD_MPI_FILE                           2008  /* There is an error in the MPI file. */
#define ZQERR_INFO_NOT_AVAILABLE                     2009  /* Requested information is not available. */
#define ZQERR_ILLEGAL_NULL_POINTER                   2010  /* Illegal NULL pointer as argument. */
#define ZQERR_UNABLE_TO_SET_PARAM                    2011  /* Specified parameter cannot be set. */
#define ZQERR_INDEX_OUT_OF_RANGE                     2012  /* Specified index is out of range. */
#define ZQERR_ERRMSG_FILE_NOT_FOUND                  2013  /* Specified error-message file is not found. */
#define ZQERR_VARIABLE_NOT_FOUND                     2014  /* Specified variable is not found in the model. */
#define ZQERR_INTERNAL_ERROR                         2015  /* Internal error -- please contact TARVO Systems.. */
#define ZQERR_ITER_LIMIT                             2016  /* Iteration limit is reached before solving to completion. */
#define ZQERR_TIME_LIMIT                             2017  /* Time limit is reached before solving to completion. */
#define ZQERR_NOT_CONVEX                             2018  /* Specified model is not convex. */
#define ZQERR_NUMERIC_INSTABILITY                    2019  /* Solver stopped because of numerical instability. */
#define ZQERR_STEP_TOO_SMALL                         2021  /* Solver stopped because of no improvement in step size. */
#define ZQERR_USER_INTERRUPT                         2023  /* User interrupt. */
#define ZQERR_PARAMETER_OUT_OF_RANGE                 2024  /* Specified parameter is out of range. */
#define ZQERR_ERROR_IN_INPUT                         2025  /* Error in input. */
#define ZQERR_NOT_SUPPORTED                          2029  /* Specified feature is not yet supported or not compatible with the model type. */
#define ZQERR_MODEL_ALREADY_LOADED                   2030  /* Specified model is already loaded. */
#define ZQERR_MODEL_NOT_LOADED                       2031  /* Model data is not loaded. */
#define ZQERR_INDEX_DUPLICATE                        2032  /* Specified index has duplicates. */
#define ZQERR_INSTRUCT_NOT_LOADED                    2033  /* Instruction list is not loaded. */
#define ZQERR_BRANCH_LIMIT                           2037  /* Branch limit is reached in the Branch-and-Bound method. */
#define ZQERR_GOP_FUNC_NOT_SUPPORTED                 2038  /* Model contains unsupported function for global solver. */
#define ZQERR_GOP_BRANCH_LIMIT                       2039  /* Branch limit is reached in the global solver. */
#define ZQERR_BAD_DECOMPOSITION_TYPE                 2040  /* The specified decomposition type is invalid. */
#define ZQERR_BAD_VARIABLE_BASIS_STATUS              2042  /* The specified value for basis status does not match to the  upper or lower bound the variable can attain. */
#define ZQERR_BAD_COLUMN_BASIS_STATUS                2043  /* The specified basis status for a column is invalid. */
#define ZQERR_INVALID_BASIS                          2044  /* The given basis is invalid. */
#define ZQERR_BAD_ROW_BASIS_STATUS                   2045  /* The specified basis status for  a constraint's slack//surplus is invalid. */
#define ZQERR_ALREADY_A_BLOCK                        2046  /* The specified model is already a block of a decomposed model. */
#define ZQERR_VALUE_OUT_OF_RANGE                     2047  /* The input values fall out side allowed range. */
#define ZQERR_BAD_COLUMN_BEGINS                      2048  /* The index vector that mark the beginning of structural columns in three (or four) vector representation of the underlying model is invalid. */
#define ZQERR_COLUMN_INDEX_OUT_OF_RANGE              2049  /* The specified column index is out of range for the underlying model. */
#define ZQERR_BAD_COLUMN_LENGTHS                     2050  /* The number of nonzeroes in one or more columns specified is invalid or inconsistent with other input vectors. */
#define ZQERR_BAD_ERROR_CODE                         2051  /* The error code inquired about is invalid. */
#define ZQERR_ROW_INDEX_OUT_OF_RANGE                 2052  /* The specified row index is out of range for the underlying model. */
#define ZQERR_TOTAL_NONZERO_COUNT                    2053  /* The total number of nonzeroes specified is invalid or inconsistent with other input. */
#define ZQERR_MODEL_NOT_LINEAR                       2054  /* Model is not linear. */
#define ZQERR_USER_FUNCTION_NOT_SET                  2056  /* A user-defined function has not been set yet. */
#define ZQERR_BAD_STRING_OPERATION                   2058  /* Illegal string operation. */
#define ZQERR_STRING_ALREADY_LOADED                  2059  /* String list is already loaded. */
#define ZQERR_STRING_NOT_LOADED                      2060  /* String list is not loaded. */
#define ZQERR_BAD_INSTRUCTION_COUNT                  2064  /* Instruction list has incorrect numbers of elements. */
#define ZQERR_INSTRUCTION_TOO_SHORT                  2065  /* Instruction list is too short. */
#define ZQERR_INSTRUCTION_BOUND_CONFLICT             2066  /* Instruction list has conflicting variable bounds. */
#define ZQERR_INSTRUCTION_SYNTAX                     2067  /* Instruction list contains a syntax error. */
#define ZQERR_COLUMN_TOKEN_NOT_FOUND                 2068  /* Column token is not found. */
#define ZQERR_ROW_TOKEN_NOT_FOUND                    2069  /* Row token is not found. */
#define ZQERR_NAME_TOKEN_NOT_FOUND                   2070  /* NAME token is not found. */
#define ZQERR_BAD_DECOMPOSITION_STRUCTURE            2072  /* The underlying decomposition structure is not compatible with the solver or the decomposition method used. */
#define ZQERR_NO_MULTITHREAD_SUPPORT                 2073  /* Selected method does not support multithreading. */
#define ZQERR_INVALID_PARAMETER_ID                   2074  /* The specified parameter identifier is invalid. */
#define ZQERR_INVALID_NUM_THREADS                    2075  /* The specified number of threads is invalid. */
#define ZQERR_COLUMN_LIMIT                           2076  /* Column limit is reached before solving to completion. */
#define ZQERR_QUADRATIC_DATA_NOT_LOADED              2077  /* Quadratic data not loaded. */
#define ZQERR_ROW_HAS_NO_QUADRATIC                   2078  /* Specified row does not have quadratic data. */
#define ZQERR_EXTSOLVER_LOAD                         2080  /* Error loading external solver library. */
#define ZQERR_EXTSOLVER_FILE_NOT_SPECIFIED           2081  /* External solver library file name not specified. */
#define ZQERR_EXTSOLVER_ALREADY_LOADED               2082  /* External solver library already loaded. */
#define ZQERR_EXTSOLVER_FUNC_NOT_INSTALLED           2083  /* External solver API function not installed. */
#define ZQERR_EXTSOLVER_NOT_INSTALLED                2084  /* External solver API library not installed. */
#define ZQERR_ZLIB_LOAD                              2085  /* Error loading zlib library. */
#define ZQERR_EXTSOLVER_ENV_NOT_CREATED              2086  /* External solver API environment cannot be created. */
#define ZQERR_SOLPOOL_EMPTY                          2087  /* LP solution pool is empty. */
#define ZQERR_SOLPOOL_FULL                           2088  /* LP solution pool is full. */
#define ZQERR_SOL_LIMIT                              2089  /* Solution pool limit has been reached. */
#define ZQERR_TUNER_NOT_SETUP                        2090  /* Parameter tuning tool has not been set up yet. */
#define ZQERR_EXTSOLVER_NOT_SUPPORTED                2091  /* Specified external solver is not supported or unknown. */
#define ZQERR_EXTSOLVER_INVALID_VERSION              2092  /* Specified external solver version is not a valid w.r.t current version. */
#define ZQERR_FDE_NOT_INSTALLED                      2093  /* A Function/Derivative Evaluator (FDE) function was not installed. */
#define ZQERR_LDL_FACTORIZATION                      2201  /* Error in LDLt factorization. */
#define ZQERR_LDL_EMPTY_COLUMN                       2202  /* Empty column detected in LDLt factorization. */
#define ZQERR_LDL_BAD_MATRIX_DATA                    2203  /* Matrix data is invalid or has bad input in LDLt factorization. */
#define ZQERR_LDL_INVALID_DIM                        2204  /* Invalid matrix or vector dimension. */
#define ZQERR_LDL_EMPTY_MATRIX                       2205  /* Matrix or vector is empty. */
#define ZQERR_LDL_MATRIX_NOTSYM                      2206  /* Matrix is not symmetric. */
#define ZQERR_LDL_ZERO_DIAG                          2207  /* Matrix has zero diagonal. */
#define ZQERR_LDL_INVALID_PERM                       2208  /* Invalid permutation. */
#define ZQERR_LDL_DUPELEM                            2209  /* Duplicate elements detected in LDLt factorization. */
#define ZQERR_LDL_RANK                               2210  /* Detected rank deficiency in LDLt factorization. */
#define ZQERR_SP_CORE_MPS_FILE_MODEL_ERROR           2301  /* Core MPS file/model has an error. */
#define ZQERR_SP_TIME_FILE_MODEL_ERROR               2302  /* Time file/model has an error. */
#define ZQERR_SP_STOC_FILE_MODEL_ERROR               2303  /* Stoc file/model has an error. */
#define ZQERR_SP_CORE_MPI_FILE_MODEL_ERROR           2304  /* Core MPI file/model has an error. */
#define ZQERR_SP_STOC_FILE_ASSOCIATED_CORE_MPI_FILE  2305  /* Stoc file associated with Core MPI file has an error. */
#define ZQERR_SP_UNABLE_OPEN_CORE_FILE               2306  /* Unable to open Core file. */
#define ZQERR_SP_UNABLE_OPEN_TIME_FILE               2307  /* Unable to open Time file. */
#define ZQERR_SP_UNABLE_OPEN_STOC_FILE               2308  /* Unable to open Stoc file. */
#define ZQERR_SP_STOCHASTIC_MODEL_DATA_NOT_LOADED    2309  /* Stochastic model/data has not been loaded yet. */
#define ZQERR_SP_STOCHASTIC_PARAMETER_STOC_FILE_NOT_FOUND 2310  /* Stochastic parameter specified in Stoc file has not been found. */
#define ZQERR_SP_STOCHASTIC_PARAMETER_TIME_FILE_NOT_FOUND 2311  /* Stochastic parameter specified in Time file has not been found. */
#define ZQERR_SP_SCENARIO_INDEX_OUT_SEQUENCE         2312  /* Specified scenario index is out of sequence. */
#define ZQERR_SP_STOCHASTIC_MODEL_DATA_LOADED        2313  /* Stochastic model/data has already been loaded. */
#define ZQERR_SP_SCENARIO_CDF_INVALID_E_G_SCENARIO   2314  /* Specified scenario CDF is invalid, e.g. scenario probabilities do not sum to 1.0. */
#define ZQERR_SP_NO_STOCHASTIC_PARAMETERS_WERE_FOUND_CORE 2315  /* No stochastic parameters were found in the Core file. */
#define ZQERR_SP_NUMBER_STOCHASTIC_PARAMETERS_FOUND_CORE_FILE 2316  /* Number of stochastic parameters found in Core file do notmatch to that of Time file. */
#define ZQERR_SP_STOCHASTIC_PARAMETER_INDEX_INVALID  2317  /* Specified stochastic parameter index is invalid. */
#define ZQERR_SP_STOCHASTIC_PARAMETER_NOT_EXPECTED_TIME_FILE 2318  /* A stochastic parameter was not expected in Time file.. */
#define ZQERR_SP_NUMBER_STOCHASTIC_PARAMETERS_FOUND_TIME_FILE 2319  /* Number of stochastic parameters found in Time file do notmatch to that of Stoc file. */
#define ZQERR_SP_STOCHASTIC_PARAMETER_DOES_NOT_VALID_OUTCOME 2320  /* Specified stochastic parameter does not have a valid outcome value. */
#define ZQERR_SP_REQUESTED_INFORMATION_UNAVAILABLE   2321  /* Requested information is unavailable. */
#define ZQERR_SP_CORE_FILE_DOES_NOT_VALID_BOUND      2322  /* Core file does not have a valid bound name tag. */
#define ZQERR_SP_CORE_FILE_DOES_NOT_VALID_OBJECTIVE  2323  /* Core file does not have a valid objective name tag. */
#define ZQERR_SP_CORE_FILE_DOES_NOT_VALID_RIGHT      2324  /* Core file does not have a valid right-hand-side name tag. */
#define ZQERR_SP_CORE_FILE_DOES_NOT_VALID_RANGE      2325  /* Core file does not have a valid range name tag. */
#define ZQERR_SP_STOC_FILE_DOES_NOT_EXPECTED_TOKEN   2326  /* Stoc file does not have an expected token name. */
#define ZQERR_SP_STOC_FILE_DOES_NOT_ROOT_TOKEN       2327  /* Stoc file does not have a 'ROOT' token to specify a root scenario. */
#define ZQERR_SP_NODE_MODEL_UNBOUNDED                2328  /* Node model is unbounded. */
#define ZQERR_SP_NODE_MODEL_INFEASIBLE               2329  /* Node model is infeasible. */
#define ZQERR_SP_STOCHASTIC_MODEL_TOO_MANY_SCENARIOS_SOLVE 2330  /* Stochastic model has too many scenarios to solve with specified solver. */
#define ZQERR_SP_NODE_MODELS_IRRECOVERABLE_NUMERICAL_PROBLEMS 2331  /* One or more node-models have irrecoverable numerical problems. */
#define ZQERR_SP_AGGREGATION_STRUCTURE_NOT_COMPATIBLE_MODEL_STAGE 2332  /* Specified aggregation structure is not compatible with model's stage structure. */
#define ZQERR_SP_EVENT_TREE_EITHER_NOT_INITIALIZED_TOO 2333  /* Event tree is either not initialized yet or was too big to create. */
#define ZQERR_SP_STAGE_INDEX_INVALID                 2334  /* Specified stage index is invalid. */
#define ZQERR_SP_ALGORITHM_METHOD_INVALID_NOT_SUPPORTED 2335  /* Specified algorithm/method is invalid or not supported. */
#define ZQERR_SP_NUMBER_STAGES_CORE_MODEL_INVALID    2336  /* Specified number of stages in Core model is invalid. */
#define ZQERR_SP_UNDERLYING_MODEL_INVALID_TEMPORAL_ORDER 2337  /* Underlying model has an invalid temporal order. */
#define ZQERR_SP_NUMBER_STAGES_TIME_STRUCTURE_INVALID 2338  /* Number of stages specified in Time structure is invalid. */
#define ZQERR_SP_CORE_TIME_DATA_INCONSISTENT         2339  /* Core and Time data are inconsistent. */
#define ZQERR_SP_STOCHASTIC_STRUCTURE_INVALID_CDF    2340  /* Specified stochastic structure has an invalid CDF. */
#define ZQERR_SP_DISTRIBUTION_TYPE_INVALID_NOT_SUPPORTED 2341  /* Specified distribution type is invalid or not supported. */
#define ZQERR_SP_SCALE_PARAMETER_DISTRIBUTION_OUT_RANGE 2342  /* Scale parameter for specified distribution is out of range. */
#define ZQERR_SP_SHAPE_PARAMETER_DISTRIBUTION_OUT_RANGE 2343  /* Shape parameter for specified distribution is out of range. */
#define ZQERR_SP_PROBABABILITY_VALUE_INVALID         2344  /* Specified probabability value is invalid. */
#define ZQERR_SP_DERIVATIVE_INFORMATION_UNAVAILABLE  2345  /* Derivative information is unavailable. */
#define ZQERR_SP_STANDARD_DEVIATION_INVALID          2346  /* Specified standard deviation is invalid. */
#define ZQERR_SP_VALUE_INVALID                       2347  /* Specified value is invalid. */
#define ZQERR_SP_PARAMETERS_INVALID_DISTRIBUTION     2348  /* Specified parameters are invalid for the given distribution. */
#define ZQERR_SP_ITERATION_LIMIT_REACHED_DURING_ROOT_FINDING 2349  /* Iteration limit has been reached during a root finding operation. */
#define ZQERR_SP_ARRAY_OUT_BOUNDS                    2350  /* Given array is out of bounds. */
#define ZQERR_SP_LIMITING_PDF_DOES_NOT_EXIST         2351  /* Limiting PDF does not exist. */
#define ZQERR_SP_RANDOM_NUMBER_GENERATOR_NOT_SET     2352  /* A random number generator is not set. */
#define ZQERR_SP_DISTRIBUTION_FUNCTION_VALUE_TRUNCATED_DURING_CALCULATIONS 2353  /* Distribution function value was truncated during calculations. */
#define ZQERR_SP_STOC_FILE_PARAMETER_VALUE_MISSING   2354  /* Stoc file has a parameter value missing. */
#define ZQERR_SP_DISTRIBUTION_INVALID_NUMBER_PARAMETERS 2355  /* Distribution has invalid number of parameters. */
#define ZQERR_SP_CORE_FILE_MODEL_NOT_TEMPORAL_ORDER  2357  /* Core file/model is not in temporal order. */
#define ZQERR_SP_SAMPLE_SIZE_INVALID                 2358  /* Specified sample size is invalid. */
#define ZQERR_SP_NODE_PROBABILITY_CANNOT_COMPUTED_DUE_PRESENCE 2359  /* Node probability cannot be computed due to presence of continuous stochastic parameters. */
#define ZQERR_SP_EVENT_TREE_EXCEEDS_MAXIMUM_NUMBER_SCENARIOS 2360  /* Event tree exceeds the maximum number of scenarios allowed to attempt an exact solution. */
#define ZQERR_SP_CORRELATION_TYPE_INVALID            2361  /* Specified correlation type is invalid. */
#define ZQERR_SP_NUMBER_STAGES_MODEL_NOT_SET         2362  /* Number of stages in the model is not set yet. */
#define ZQERR_SP_MODEL_CONTAINS_SAMPLED_TREE         2363  /* Model already contains a sampled tree. */
#define ZQERR_SP_STOCHASTIC_EVENTS_NOT_LOADED        2364  /* Stochastic events are not loaded yet. */
#define ZQERR_SP_STOCHASTIC_TREE_INITIALIZED         2365  /* Stochastic tree already initialized. */
#define ZQERR_SP_RANDOM_NUMBER_GENERATOR_SEED_NOT_INITIALIZED 2366  /* Random number generator seed not initialized. */
#define ZQERR_SP_ALL_SAMPLE_POINTS_SAMPLE_USED_RESAMPLING 2367  /* All sample points in the sample has been used. Resampling may be required. */
#define ZQERR_SP_SAMPLING_NOT_SUPPORTED_MODELS_EXPLICIT_SCENARIOS 2368  /* Sampling is not supported for models with explicit scenarios. */
#define ZQERR_SP_SAMPLE_POINTS_NOT_GENERATED_STOCHASTIC_PARAMETER 2369  /* Sample points are not yet generated for a stochastic parameter. */
#define ZQERR_SP_SAMPLE_POINTS_GENERATED_STOCHASTIC_PARAMETER 2370  /* Sample points are already generated for a stochastic parameter. */
#define ZQERR_SP_SAMPLE_SIZES_SELECTED_TOO_SMALL     2371  /* Sample sizes selected are too small. */
#define ZQERR_SP_RANDOM_NUMBER_GENERATOR_SET         2372  /* A random number generator is already set. */
#define ZQERR_SP_SAMPLING_NOT_ALLOWED_RANDOM_PARAMETERS_PART 2373  /* Sampling is not allowed for random parameters which are part of block/joint distributions. */
#define ZQERR_SP_NO_STOCHASTIC_PARAMETERS_WERE_ASSIGNED_STAGES 2374  /* No stochastic parameters were assigned to one of the stages. */
#define ZQERR_SP_NO_ROWS_WERE_ASSIGNED_STAGES        2375  /* No rows were assigned to one of the stages. */
#define ZQERR_SP_NO_COLUMNS_WERE_ASSIGNED_STAGES     2376  /* No columns were assigned to one of the stages. */
#define ZQERR_SP_DEFAULT_SAMPLE_SIZES_PER_STOC_PARS  2377  /* Default sample sizes per stoc.pars and stage are in conflict. */
#define ZQERR_SP_EMPTY_SCENARIO_DATA                 2378  /* Empty scenario data. */
#define ZQERR_SP_CORRELATION_STRUCTURE_NOT_INDUCED   2379  /* A correlation structure has not been induced yet. */
#define ZQERR_SP_DISCRETE_PDF_TABLE_NOT_LOADED       2380  /* A discrete PDF table has not been loaded. */
#define ZQERR_SP_NO_CONTINOUSLY_DISTRIBUTED_RANDOM_PARAMETERS_FOUND 2381  /* No continously distributed random parameters are found. */
#define ZQERR_SP_ROWS_BELONG_ANOTHER_CHANCE_CONSTRAINT 2382  /* One or more rows already belong to another chance constraint. */
#define ZQERR_SP_NO_CHANCE_CONSTRAINTS_WERE_LOADED   2383  /*  No chance-constraints were loaded. */
#define ZQERR_SP_CUT_LIMIT_REACHED                   2384  /*  Cut limit has been reached. */
#define ZQERR_SP_GA_INSTANCE_NOT_INITIALIZED         2385  /*  GA instance has not been initialized yet. */
#define ZQERR_SP_THERE_EXISTS_STOCHASTIC_ROWS_NOT_LOADED 2386  /*  There exists stochastic rows not loaded to any chance constraints yet. */
#define ZQERR_SP_SAMPLE_ASSIGNED_SOURCE_TARGET_SAMPLE 2387  /*  Specified sample is already assigned as the source for the target sample. */
#define ZQERR_SP_NO_USER_DEFINED_DISTRIBUTION_FUNCTION_SET 2388  /*  No user-defined distribution function has been set for the specified sample. */
#define ZQERR_SP_SAMPLE_DOES_NOT_SUPPORT_FUNCTION_CALL 2389  /*  Specified sample does not support the function call or it is incompatible with the argument list. */
#define ZQERR_SP_MAPPING_STOCHASTIC_INSTRUCTIONS_LEADS_MULTIPLE_OCCURRENCES 2390  /*  Mapping stochastic instructions leads to multiple occurrences in matrix model. */
#define ZQERR_SP_TWO_STOCHASTIC_INSTRUCTIONS_MAPS_SAME_POSITION 2391  /*  Two or more stochastic instructions maps to the same position in matrix model. */
#define ZQERR_SP_STOCHASTIC_PARAMETER_NOT_EXPECTED_OBJECTIVE_FUNCTION 2392  /*  A stochastic parameter was not expected in the objective function. */
#define ZQERR_SP_DISTRIBUTION_PARAMETERS_SAMPLE_NOT_SET 2393  /*  One of the distribution parameters of the specified sample was not set. */
#define ZQERR_SP_STOCHASTIC_INPUT_INVALID            2394  /*  Specified stochastic input is invalid. */
#define ZQERR_MISSING_ROWS_TAG                       2577  /* Missing ROWS tag in the MPS file. */
#define ZQERR_MISSING_COLUMNS_TAG                    2578  /* Missing COLUMNS tag in the MPS file. */
#define ZQERR_MISSING_RHS_TAG                        2579  /* Missing RHS tag in the MPS file. */
#define ZQERR_MISSING_ENDATA_TAG                     2580  /* Missing ENDATA tag in the MPS file. */
#define ZQERR_MISSING_VALUE_ROWS                     2581  /* Missing value in the ROW section of the MPS file. */
#define ZQERR_EXTRA_VALUE_ROWS                       2582  /* Extra value in the ROW section of the MPS file. */
#define ZQERR_MISSING_VALUE_COLUMNS                  2583  /* Missing value in the COLUMNS section of the MPS file. */
#define ZQERR_EXTRA_VALUE_COLUMNS                    2584  /* Extra value in the COLUNMS section of the MPS file. */
#define ZQERR_MISSING_VALUE_RHS                      2585  /* Missing value in the RHS section of the MPS file. */
#define ZQERR_EXTRA_VALUE_RHS                        2586  /* Extra value in the RHS section of the MPS file. */
#define ZQERR_MISSING_VALUE_BOUNDS                   2587  /* Missing value in the BOUNDS section of the MPS file. */
#define ZQERR_EXTRA_VALUE_BOUNDS                     2588  /* Extra value in the BOUNDS section of the MPS file. */
#define ZQERR_INTEGER_VARS_IN_MPS                    2589  /* Integer variables in the MPS file. */
#define ZQERR_BINARY_VARS_IN_MPS                     2590  /* Binary variables in the MPS file. */
#define ZQERR_SEMICONT_VARS_IN_MPS                   2591  /* Semi continuous variables in the MPS file. */
#define ZQERR_UNKNOWN_BOUND_TAG                      2592  /* Unknown tag in the BOUNDS section of the MPS file. */
#define ZQERR_MULTIPLE_OBJECTIVE_ROWS                2593  /* Multiple objective funtion rows in the ROWS section of the MPS file. */
#define ZQERR_SUBPROBLEM_NOT_SOLVED                  2594  /* Could not solve the current sub-problem. */
#define ZQERR_CANNOT_WRITE_BINARY_SOLFILE            2595  /* Could not write to binary solution file. */
#define ZQERR_CANNOT_READ_BINARY_SOLFILE             2596  /* Could not read from binary solution file. */
#define ZQERR_READ_PAST_EOF                          2597  /* Trying to read past the end of file. */
#define ZQERR_SCRIPT                                 2700  /* Scripting engine error. */

#endif /* TARVO_ERRORS_H */
