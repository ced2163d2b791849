// Parameter records of an environment and of its models. One field per
// parameter; the paired integer and double forms of a limit share one
// double field. Generated from the parameter catalogue; keep in step with
// param_catalogue.inc and param_fields.inc.
#pragma once

struct SolverPam {
  double solver_timlmt;   // 1252 ZQ_IPARAM_SOLVER_TIMLMT
  int tuner_print_level;  // 1057 ZQ_IPARAM_TUNER_PRINT_LEVEL
  int solver_method;      // 1265 ZQ_IPARAM_SOLVER_METHOD
  int solver_dualsol;     // 1266 ZQ_IPARAM_SOLVER_DUALSOL
};

struct SplexPam {
  double callbackfreq;            // 1023 ZQ_DPARAM_CALLBACKFREQ
  int check_for_errors;           // 1025 ZQ_IPARAM_CHECK_FOR_ERRORS
  int allow_cntrlbreak;           // 1026 ZQ_IPARAM_ALLOW_CNTRLBREAK
  int decomposition_type;         // 1027 ZQ_IPARAM_DECOMPOSITION_TYPE
  int barrier_solver;             // 1033 ZQ_IPARAM_BARRIER_SOLVER
  int mps_obj_writestyle;         // 1036 ZQ_IPARAM_MPS_OBJ_WRITESTYLE
  int copy_mode;                  // 1046 ZQ_IPARAM_COPY_MODE
  int sbd_num_threads;            // 1047 ZQ_IPARAM_SBD_NUM_THREADS
  int num_threads;                // 1048 ZQ_IPARAM_NUM_THREADS
  int multithread_mode;           // 1049 ZQ_IPARAM_MULTITHREAD_MODE
  int find_block;                 // 1050 ZQ_IPARAM_FIND_BLOCK
  int profiler_level;             // 1051 ZQ_IPARAM_PROFILER_LEVEL
  int instruct_readmode;          // 1052 ZQ_IPARAM_INSTRUCT_READMODE
  int instruct_subout;            // 1053 ZQ_IPARAM_INSTRUCT_SUBOUT
  int solpool_lim;                // 1054 ZQ_IPARAM_SOLPOOL_LIM
  int solver_iusol;               // 1251 ZQ_IPARAM_SOLVER_IUSOL
  double solver_cutoffval;        // 1253 ZQ_DPARAM_SOLVER_CUTOFFVAL
  double solver_feastol;          // 1254 ZQ_DPARAM_SOLVER_FEASTOL
  int solver_restart;             // 1255 ZQ_IPARAM_SOLVER_RESTART
  int solver_ipmsol;              // 1256 ZQ_IPARAM_SOLVER_IPMSOL
  double solver_opttol;           // 1257 ZQ_DPARAM_SOLVER_OPTTOL
  int solver_usecutoffval;        // 1258 ZQ_IPARAM_SOLVER_USECUTOFFVAL
  int solver_pre_elim_fill;       // 1259 ZQ_IPARAM_SOLVER_PRE_ELIM_FILL
  int solver_concurrent_optmode;  // 1261 ZQ_IPARAM_SOLVER_CONCURRENT_OPTMODE
  double solver_pert_feastol;     // 1262 ZQ_DPARAM_SOLVER_PERT_FEASTOL
  int solver_mode;                // 1264 ZQ_IPARAM_SOLVER_MODE
  int fmt_issql;                  // 1590 ZQ_IPARAM_FMT_ISSQL
  int lp_scale;                   // 4029 ZQ_IPARAM_LP_SCALE
  double lp_itrlmt;               // 4030 ZQ_IPARAM_LP_ITRLMT
  int splex_ppricing;             // 4031 ZQ_IPARAM_SPLEX_PPRICING
  int splex_refacfrq;             // 4032 ZQ_IPARAM_SPLEX_REFACFRQ
  int prob_to_solve;              // 4034 ZQ_IPARAM_PROB_TO_SOLVE
  int lp_printlevel;              // 4035 ZQ_IPARAM_LP_PRINTLEVEL
  int splex_dpricing;             // 4037 ZQ_IPARAM_SPLEX_DPRICING
  int splex_dual_phase;           // 4040 ZQ_IPARAM_SPLEX_DUAL_PHASE
  int lp_prelevel;                // 4041 ZQ_IPARAM_LP_PRELEVEL
  int splex_use_external;         // 4044 ZQ_IPARAM_SPLEX_USE_EXTERNAL
  double lp_min_feastol;          // 4060 ZQ_DPARAM_LP_MIN_FEASTOL
  double lp_max_feastol;          // 4061 ZQ_DPARAM_LP_MAX_FEASTOL
  double lp_min_opttol;           // 4062 ZQ_DPARAM_LP_MIN_OPTTOL
  double lp_max_opttol;           // 4063 ZQ_DPARAM_LP_MAX_OPTTOL
  double lp_min_pivtol;           // 4064 ZQ_DPARAM_LP_MIN_PIVTOL
  double lp_max_pivtol;           // 4065 ZQ_DPARAM_LP_MAX_PIVTOL
  double lp_aij_zerotol;          // 4066 ZQ_DPARAM_LP_AIJ_ZEROTOL
  double lp_piv_zerotol;          // 4067 ZQ_DPARAM_LP_PIV_ZEROTOL
  double lp_piv_bigtol;           // 4068 ZQ_DPARAM_LP_PIV_BIGTOL
  double lp_bigm;                 // 4069 ZQ_DPARAM_LP_BIGM
  double lp_bndinf;               // 4070 ZQ_DPARAM_LP_BNDINF
  double lp_infinity;             // 4071 ZQ_DPARAM_LP_INFINITY
  int lp_ppartial;                // 4072 ZQ_IPARAM_LP_PPARTIAL
  int lp_dratio;                  // 4074 ZQ_IPARAM_LP_DRATIO
  int lp_ratrange;                // 4076 ZQ_IPARAM_LP_RATRANGE
  int lp_dpswitch;                // 4077 ZQ_IPARAM_LP_DPSWITCH
  int lp_palloc;                  // 4078 ZQ_IPARAM_LP_PALLOC
  int lp_prtfg;                   // 4079 ZQ_IPARAM_LP_PRTFG
  int lp_oprfree;                 // 4080 ZQ_IPARAM_LP_OPRFREE
  int lp_sprint_sub;              // 4081 ZQ_IPARAM_LP_SPRINT_SUB
  int lp_xmode;                   // 4082 ZQ_IPARAM_LP_XMODE
  int lp_pcolal_factor;           // 4083 ZQ_IPARAM_LP_PCOLAL_FACTOR
  int lp_maxmerge;                // 4084 ZQ_IPARAM_LP_MAXMERGE
  double lp_pertfact;             // 4085 ZQ_DPARAM_LP_PERTFACT
  double lp_dynobjfact;           // 4086 ZQ_DPARAM_LP_DYNOBJFACT
  int lp_dynobjmode;              // 4087 ZQ_IPARAM_LP_DYNOBJMODE
  double lp_mergefact;            // 4088 ZQ_DPARAM_LP_MERGEFACT
  int lp_umode;                   // 4089 ZQ_IPARAM_LP_UMODE
  int lp_sprint_maxpass;          // 4090 ZQ_IPARAM_LP_SPRINT_MAXPASS
  int lp_sprint_colfact;          // 4091 ZQ_IPARAM_LP_SPRINT_COLFACT
  int lp_basrecov_method;         // 4092 ZQ_IPARAM_LP_BASRECOV_METHOD
  int lp_baspolish_itrlmt;        // 4093 ZQ_IPARAM_LP_BASPOLISH_ITRLMT
  int lp_baspolish_depth;         // 4094 ZQ_IPARAM_LP_BASPOLISH_DEPTH
  int lp_baspolish_mode;          // 4095 ZQ_IPARAM_LP_BASPOLISH_MODE
  int lu_num_candits;             // 4800 ZQ_IPARAM_LU_NUM_CANDITS
  int lu_max_updates;             // 4801 ZQ_IPARAM_LU_MAX_UPDATES
  int lu_print_level;             // 4802 ZQ_IPARAM_LU_PRINT_LEVEL
  int lu_update_type;             // 4803 ZQ_IPARAM_LU_UPDATE_TYPE
  int lu_mode;                    // 4804 ZQ_IPARAM_LU_MODE
  int lu_pivmod;                  // 4806 ZQ_IPARAM_LU_PIVMOD
  double lu_eps_diag;             // 4900 ZQ_DPARAM_LU_EPS_DIAG
  double lu_eps_nonz;             // 4901 ZQ_DPARAM_LU_EPS_NONZ
  double lu_eps_pivabs;           // 4902 ZQ_DPARAM_LU_EPS_PIVABS
  double lu_eps_pivrel;           // 4903 ZQ_DPARAM_LU_EPS_PIVREL
  double lu_ini_rcond;            // 4904 ZQ_DPARAM_LU_INI_RCOND
  double lu_spvtol_update;        // 4905 ZQ_DPARAM_LU_SPVTOL_UPDATE
  double lu_spvtol_ftran;         // 4906 ZQ_DPARAM_LU_SPVTOL_FTRAN
  double lu_spvtol_btran;         // 4907 ZQ_DPARAM_LU_SPVTOL_BTRAN
  int lu_core;                    // 4908 ZQ_IPARAM_LU_CORE
  double ipm_tol_infeas;          // 3150 ZQ_DPARAM_IPM_TOL_INFEAS
  double ipm_co_tol_infeas;       // 3162 ZQ_DPARAM_IPM_CO_TOL_INFEAS
  double ipm_tol_path;            // 3151 ZQ_DPARAM_IPM_TOL_PATH
  double ipm_co_tol_pfeas;        // 3163 ZQ_DPARAM_IPM_CO_TOL_PFEAS
  double ipm_tol_pfeas;           // 3152 ZQ_DPARAM_IPM_TOL_PFEAS
  double ipm_tol_rel_step;        // 3153 ZQ_DPARAM_IPM_TOL_REL_STEP
  double ipm_tol_psafe;           // 3154 ZQ_DPARAM_IPM_TOL_PSAFE
  double ipm_tol_dfeas;           // 3155 ZQ_DPARAM_IPM_TOL_DFEAS
  double ipm_co_tol_dfeas;        // 3164 ZQ_DPARAM_IPM_CO_TOL_DFEAS
  double ipm_tol_dsafe;           // 3156 ZQ_DPARAM_IPM_TOL_DSAFE
  double ipm_tol_mu_red;          // 3157 ZQ_DPARAM_IPM_TOL_MU_RED
  double ipm_co_tol_mu_red;       // 3165 ZQ_DPARAM_IPM_CO_TOL_MU_RED
  double ipm_basis_rel_tol_s;     // 3158 ZQ_DPARAM_IPM_BASIS_REL_TOL_S
  double ipm_basis_tol_s;         // 3159 ZQ_DPARAM_IPM_BASIS_TOL_S
  double ipm_basis_tol_x;         // 3160 ZQ_DPARAM_IPM_BASIS_TOL_X
  double ipm_bi_lu_tol_rel_piv;   // 3161 ZQ_DPARAM_IPM_BI_LU_TOL_REL_PIV
  int ipm_num_threads;            // 3168 ZQ_IPARAM_IPM_NUM_THREADS
  int ipm_max_iterations;         // 3166 ZQ_IPARAM_IPM_MAX_ITERATIONS
  int ipm_off_col_trh;            // 3167 ZQ_IPARAM_IPM_OFF_COL_TRH
  int ipm_check_convexity;        // 3169 ZQ_IPARAM_IPM_CHECK_CONVEXITY
  // Solve-mode markers: set by a solver while it works on a model.
  int inMIP;
  int inBNP;
  int inNLPsub;
  int inDual;
  int inMultistart;
  int inStochastic;
  int inSBD;  // block-structured model solved as a two-stage stochastic model
  int inGA;
  int inMIPPreAlg;
  int inConcurrent;
  int inDualMIP;
  int inRanges;
  int inLP;
  int useExternalLP;
  int altOptFlags;
  int derivedMIP;  // 1 on the models the driver's structure heuristics build and solve
  // The simplex's own LP presolve: the switch the solve dispatcher sets
  // around an LP solve (0 off, 2 presolve and finish on the full model, 1
  // install the mapped solution directly) and the reduction settings.
  int prelp;
  int prefill;
  int prefree;
  int predual;
  int prebnd;
  // Set when a re-solve of the resident work record ended unfinished; the
  // optimize dispatch then skips its basis check until the record is freed.
  int spx_unfinished;
};

struct BandBPam {
  int find_symmetry_level;                // 1055 ZQ_IPARAM_FIND_SYMMETRY_LEVEL
  int find_symmetry_print_level;          // 1056 ZQ_IPARAM_FIND_SYMMETRY_PRINT_LEVEL
  int nlp_convex;                         // 2522 ZQ_IPARAM_NLP_CONVEX
  double mip_timlim;                      // 5300 ZQ_IPARAM_MIP_TIMLIM
  double mip_aopttimlim;                  // 5301 ZQ_IPARAM_MIP_AOPTTIMLIM
  double mip_lsoltimlim;                  // 5302 ZQ_IPARAM_MIP_LSOLTIMLIM
  int mip_prelevel;                       // 5303 ZQ_IPARAM_MIP_PRELEVEL
  int mip_nodeselrule;                    // 5304 ZQ_IPARAM_MIP_NODESELRULE
  double mip_inttol;                      // 5305 ZQ_DPARAM_MIP_INTTOL
  double mip_relinttol;                   // 5306 ZQ_DPARAM_MIP_RELINTTOL
  double mip_relopttol;                   // 5307 ZQ_DPARAM_MIP_RELOPTTOL
  double mip_peropttol;                   // 5308 ZQ_DPARAM_MIP_PEROPTTOL
  int mip_maxcutpass_top;                 // 5309 ZQ_IPARAM_MIP_MAXCUTPASS_TOP
  int mip_maxcutpass_tree;                // 5310 ZQ_IPARAM_MIP_MAXCUTPASS_TREE
  double mip_addcutper;                   // 5311 ZQ_DPARAM_MIP_ADDCUTPER
  double mip_addcutper_tree;              // 5312 ZQ_DPARAM_MIP_ADDCUTPER_TREE
  int mip_maxnonimp_cutpass;              // 5313 ZQ_IPARAM_MIP_MAXNONIMP_CUTPASS
  int mip_cutlevel_top;                   // 5314 ZQ_IPARAM_MIP_CUTLEVEL_TOP
  int mip_cutlevel_tree;                  // 5315 ZQ_IPARAM_MIP_CUTLEVEL_TREE
  double mip_cuttimlim;                   // 5316 ZQ_IPARAM_MIP_CUTTIMLIM
  int mip_cutdepth;                       // 5317 ZQ_IPARAM_MIP_CUTDEPTH
  int mip_cutfreq;                        // 5318 ZQ_IPARAM_MIP_CUTFREQ
  int mip_heulevel;                       // 5319 ZQ_IPARAM_MIP_HEULEVEL
  int mip_printlevel;                     // 5320 ZQ_IPARAM_MIP_PRINTLEVEL
  int mip_preprintlevel;                  // 5321 ZQ_IPARAM_MIP_PREPRINTLEVEL
  double mip_cutoffobj;                   // 5322 ZQ_DPARAM_MIP_CUTOFFOBJ
  int mip_usecutoffobj;                   // 5323 ZQ_IPARAM_MIP_USECUTOFFOBJ
  int mip_strongbranchlevel;              // 5324 ZQ_IPARAM_MIP_STRONGBRANCHLEVEL
  int mip_treereorderlevel;               // 5325 ZQ_IPARAM_MIP_TREEREORDERLEVEL
  int mip_branchdir;                      // 5326 ZQ_IPARAM_MIP_BRANCHDIR
  int mip_topopt;                         // 5327 ZQ_IPARAM_MIP_TOPOPT
  int mip_reopt;                          // 5328 ZQ_IPARAM_MIP_REOPT
  int mip_solvertype;                     // 5329 ZQ_IPARAM_MIP_SOLVERTYPE
  int mip_keepinmem;                      // 5330 ZQ_IPARAM_MIP_KEEPINMEM
  int mip_branchrule;                     // 5331 ZQ_IPARAM_MIP_BRANCHRULE
  double mip_redcostfix_cutoff;           // 5332 ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF
  double mip_addcutobjtol;                // 5333 ZQ_DPARAM_MIP_ADDCUTOBJTOL
  double mip_heumintimlim;                // 5334 ZQ_IPARAM_MIP_HEUMINTIMLIM
  int mip_branch_prio;                    // 5335 ZQ_IPARAM_MIP_BRANCH_PRIO
  int mip_scaling_bound;                  // 5336 ZQ_IPARAM_MIP_SCALING_BOUND
  double mip_pseudocost_weigt;            // 5337 ZQ_DPARAM_MIP_PSEUDOCOST_WEIGT
  double mip_lbigm;                       // 5338 ZQ_DPARAM_MIP_LBIGM
  double mip_delta;                       // 5339 ZQ_DPARAM_MIP_DELTA
  int mip_dual_solution;                  // 5340 ZQ_IPARAM_MIP_DUAL_SOLUTION
  int mip_branch_limit;                   // 5341 ZQ_IPARAM_MIP_BRANCH_LIMIT
  double mip_itrlim;                      // 5342 ZQ_DPARAM_MIP_ITRLIM
  int mip_aggcutlim_top;                  // 5343 ZQ_IPARAM_MIP_AGGCUTLIM_TOP
  int mip_aggcutlim_tree;                 // 5344 ZQ_IPARAM_MIP_AGGCUTLIM_TREE
  double mip_switchfac_sim_ipm_iter;      // 5345 ZQ_DPARAM_MIP_SWITCHFAC_SIM_IPM_ITER
  int mip_anodes_switch_df;               // 5346 ZQ_IPARAM_MIP_ANODES_SWITCH_DF
  double mip_absopttol;                   // 5347 ZQ_DPARAM_MIP_ABSOPTTOL
  double mip_minabsobjstep;               // 5348 ZQ_DPARAM_MIP_MINABSOBJSTEP
  int mip_pseudocost_rule;                // 5349 ZQ_IPARAM_MIP_PSEUDOCOST_RULE
  int mip_enum_heumode;                   // 5350 ZQ_IPARAM_MIP_ENUM_HEUMODE
  int mip_prelevel_tree;                  // 5351 ZQ_IPARAM_MIP_PRELEVEL_TREE
  double mip_redcostfix_cutoff_tree;      // 5352 ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF_TREE
  int mip_use_int_zero_tol;               // 5353 ZQ_IPARAM_MIP_USE_INT_ZERO_TOL
  int mip_use_cuts_heu;                   // 5354 ZQ_IPARAM_MIP_USE_CUTS_HEU
  double mip_bigm_for_inttol;             // 5355 ZQ_DPARAM_MIP_BIGM_FOR_INTTOL
  int mip_strongbranchdonum;              // 5366 ZQ_IPARAM_MIP_STRONGBRANCHDONUM
  int mip_makecut_inactive_count;         // 5367 ZQ_IPARAM_MIP_MAKECUT_INACTIVE_COUNT
  int mip_pre_elim_fill;                  // 5368 ZQ_IPARAM_MIP_PRE_ELIM_FILL
  int mip_heu_mode;                       // 5369 ZQ_IPARAM_MIP_HEU_MODE
  int mip_fp_mode;                        // 5375 ZQ_IPARAM_MIP_FP_MODE
  double mip_fp_weight;                   // 5376 ZQ_DPARAM_MIP_FP_WEIGHT
  int mip_fp_opt_method;                  // 5377 ZQ_IPARAM_MIP_FP_OPT_METHOD
  double mip_fp_timlim;                   // 5378 ZQ_DPARAM_MIP_FP_TIMLIM
  int mip_fp_itrlim;                      // 5379 ZQ_IPARAM_MIP_FP_ITRLIM
  int mip_fp_heu_mode;                    // 5380 ZQ_IPARAM_MIP_FP_HEU_MODE
  double mip_obj_threshold;               // 5381 ZQ_DPARAM_MIP_OBJ_THRESHOLD
  int mip_localbranchnum;                 // 5382 ZQ_IPARAM_MIP_LOCALBRANCHNUM
  double mip_switchfac_sim_ipm_time;      // 5383 ZQ_DPARAM_MIP_SWITCHFAC_SIM_IPM_TIME
  double mip_itrlim_sim;                  // 5384 ZQ_DPARAM_MIP_ITRLIM_SIM
  double mip_itrlim_nlp;                  // 5385 ZQ_DPARAM_MIP_ITRLIM_NLP
  double mip_itrlim_ipm;                  // 5386 ZQ_DPARAM_MIP_ITRLIM_IPM
  int mip_maxnum_mip_sol_storage;         // 5387 ZQ_IPARAM_MIP_MAXNUM_MIP_SOL_STORAGE
  int mip_concurrent_topoptmode;          // 5388 ZQ_IPARAM_MIP_CONCURRENT_TOPOPTMODE
  int mip_concurrent_reoptmode;           // 5389 ZQ_IPARAM_MIP_CONCURRENT_REOPTMODE
  int mip_preheu_level;                   // 5390 ZQ_IPARAM_MIP_PREHEU_LEVEL
  int mip_preheu_pre_level;               // 5391 ZQ_IPARAM_MIP_PREHEU_PRE_LEVEL
  int mip_preheu_print_level;             // 5392 ZQ_IPARAM_MIP_PREHEU_PRINT_LEVEL
  int mip_preheu_tc_iterlim;              // 5393 ZQ_IPARAM_MIP_PREHEU_TC_ITERLIM
  int mip_preheu_dfe_vstlim;              // 5394 ZQ_IPARAM_MIP_PREHEU_DFE_VSTLIM
  int mip_preheu_var_seq;                 // 5395 ZQ_IPARAM_MIP_PREHEU_VAR_SEQ
  int mip_use_partialsol_level;           // 5396 ZQ_IPARAM_MIP_USE_PARTIALSOL_LEVEL
  int mip_general_mode;                   // 5397 ZQ_IPARAM_MIP_GENERAL_MODE
  int mip_num_threads;                    // 5398 ZQ_IPARAM_MIP_NUM_THREADS
  int mip_polish_num_branch_next;         // 5399 ZQ_IPARAM_MIP_POLISH_NUM_BRANCH_NEXT
  int mip_polish_max_branch_count;        // 5400 ZQ_IPARAM_MIP_POLISH_MAX_BRANCH_COUNT
  double mip_polish_alpha_target;         // 5401 ZQ_DPARAM_MIP_POLISH_ALPHA_TARGET
  int mip_concurrent_strategy;            // 5402 ZQ_IPARAM_MIP_CONCURRENT_STRATEGY
  double mip_branch_top_val_diff_weight;  // 5403 ZQ_DPARAM_MIP_BRANCH_TOP_VAL_DIFF_WEIGHT
  int mip_bascuts_donum;                  // 5404 ZQ_IPARAM_MIP_BASCUTS_DONUM
  int mip_para_sub;                       // 5405 ZQ_IPARAM_MIP_PARA_SUB
  double mip_para_rnd_itrlmt;             // 5406 ZQ_DPARAM_MIP_PARA_RND_ITRLMT
  double mip_para_init_node;              // 5407 ZQ_DPARAM_MIP_PARA_INIT_NODE
  int mip_para_itr_mode;                  // 5408 ZQ_IPARAM_MIP_PARA_ITR_MODE
  int mip_para_fp;                        // 5409 ZQ_IPARAM_MIP_PARA_FP
  int mip_para_fp_mode;                   // 5410 ZQ_IPARAM_MIP_PARA_FP_MODE
  int mip_heu_drop_obj;                   // 5411 ZQ_IPARAM_MIP_HEU_DROP_OBJ
  double mip_abscuttol;                   // 5412 ZQ_DPARAM_MIP_ABSCUTTOL
  int mip_perspective_reform;             // 5413 ZQ_IPARAM_MIP_PERSPECTIVE_REFORM
  int mip_treereordermode;                // 5414 ZQ_IPARAM_MIP_TREEREORDERMODE
  int mip_xsolver;                        // 5415 ZQ_IPARAM_MIP_XSOLVER
  int mip_bnb_try_bnp;                    // 5416 ZQ_IPARAM_MIP_BNB_TRY_BNP
  int mip_kbest_use_gop;                  // 5417 ZQ_IPARAM_MIP_KBEST_USE_GOP
  int mip_symmetry_mode;                  // 5418 ZQ_IPARAM_MIP_SYMMETRY_MODE
  int mip_alldiff_method;                 // 5419 ZQ_IPARAM_MIP_ALLDIFF_METHOD
  int mip_sollim;                         // 5420 ZQ_IPARAM_MIP_SOLLIM
  int mip_fp_projection;                  // 5421 ZQ_IPARAM_MIP_FP_PROJECTION
  int mip_symmetry_nonz;                  // 5422 ZQ_IPARAM_MIP_SYMMETRY_NONZ
  double bnp_infbnd;                      // 8010 ZQ_DPARAM_BNP_INFBND
  int bnp_level;                          // 8011 ZQ_IPARAM_BNP_LEVEL
  int bnp_print_level;                    // 8012 ZQ_IPARAM_BNP_PRINT_LEVEL
  double bnp_box_size;                    // 8013 ZQ_DPARAM_BNP_BOX_SIZE
  int bnp_num_threads;                    // 8014 ZQ_IPARAM_BNP_NUM_THREADS
  double bnp_sub_itrlmt;                  // 8015 ZQ_DPARAM_BNP_SUB_ITRLMT
  int bnp_find_blk;                       // 8016 ZQ_IPARAM_BNP_FIND_BLK
  int bnp_prelevel;                       // 8017 ZQ_IPARAM_BNP_PRELEVEL
  double bnp_col_lmt;                     // 8018 ZQ_DPARAM_BNP_COL_LMT
  double bnp_timlim;                      // 8019 ZQ_DPARAM_BNP_TIMLIM
  double bnp_itrlim_sim;                  // 8020 ZQ_DPARAM_BNP_ITRLIM_SIM
  double bnp_itrlim_ipm;                  // 8021 ZQ_DPARAM_BNP_ITRLIM_IPM
  int bnp_branch_limit;                   // 8022 ZQ_IPARAM_BNP_BRANCH_LIMIT
  double bnp_itrlim;                      // 8023 ZQ_DPARAM_BNP_ITRLIM
  // Internal settings without a parameter id; the MIP solver reads them
  // directly, and a MIP solve restores them with the rest of the record.
  double mip_zero_tol;              // coefficients and values below this count as zero (1e-10)
  double mip_feastol;               // MIP primal feasibility tolerance, set at each solve (1e-7)
  double pseudocost_update_weight;  // weight of the pseudocost update and strong branching (0.5)
  double mip_cut_tol;               // tolerance of cuts, rounding and the feasibility pump (1e-6)
  int node_pool_size;               // initial node count of the search tree's pool (32000)
  int topopt_free_method;           // root method when ZQ_IPARAM_MIP_TOPOPT is neither 1 nor 2 (2)
  int reopt_free_method;            // companion of ZQ_IPARAM_MIP_REOPT, copied at load (2)
  int reserved1;                    // reserved (1)
  int reserved2;                    // reserved (0)
  int bnp_block_id;                 // branch-and-price role: -1 none, -2 master, 0 set-up, k+1 block k
  double branch_weight_a;           // negative: chosen (0.2 or 1) at branch-and-bound load (-1)
  double branch_weight_b;           // negative: chosen (0.5 or 2/3) at branch-and-bound load (-1)
  int nlcons_removal_heu;           // 1 runs the nonlinear-row removal heuristic (0)
};

struct NLPPam {
  int solver_partialsol_level;    // 1263 ZQ_IPARAM_SOLVER_PARTIALSOL_LEVEL
  int nlp_solve_as_lp;            // 2500 ZQ_IPARAM_NLP_SOLVE_AS_LP
  int nlp_solver;                 // 2501 ZQ_IPARAM_NLP_SOLVER
  int nlp_subsolver;              // 2502 ZQ_IPARAM_NLP_SUBSOLVER
  int nlp_printlevel;             // 2503 ZQ_IPARAM_NLP_PRINTLEVEL
  double nlp_pstep_finitediff;    // 2504 ZQ_DPARAM_NLP_PSTEP_FINITEDIFF
  int nlp_deriv_difftype;         // 2505 ZQ_IPARAM_NLP_DERIV_DIFFTYPE
  double nlp_feastol;             // 2506 ZQ_DPARAM_NLP_FEASTOL
  double nlp_redgtol;             // 2507 ZQ_DPARAM_NLP_REDGTOL
  int nlp_use_crash;              // 2508 ZQ_IPARAM_NLP_USE_CRASH
  int nlp_use_steepedge;          // 2509 ZQ_IPARAM_NLP_USE_STEEPEDGE
  int nlp_use_slp;                // 2510 ZQ_IPARAM_NLP_USE_SLP
  int nlp_use_selconeval;         // 2511 ZQ_IPARAM_NLP_USE_SELCONEVAL
  int nlp_prelevel;               // 2512 ZQ_IPARAM_NLP_PRELEVEL
  double nlp_itrlmt;              // 2513 ZQ_IPARAM_NLP_ITRLMT
  int nlp_linearz;                // 2514 ZQ_IPARAM_NLP_LINEARZ
  int nlp_linearity;              // 2515 ZQ_IPARAM_NLP_LINEARITY
  int nlp_startpoint;             // 2516 ZQ_IPARAM_NLP_STARTPOINT
  int nlp_convexrelax;            // 2517 ZQ_IPARAM_NLP_CONVEXRELAX
  int nlp_cr_alg_reform;          // 2518 ZQ_IPARAM_NLP_CR_ALG_REFORM
  int nlp_quadchk;                // 2519 ZQ_IPARAM_NLP_QUADCHK
  int nlp_autoderiv;              // 2520 ZQ_IPARAM_NLP_AUTODERIV
  int nlp_maxlocalsearch;         // 2521 ZQ_IPARAM_NLP_MAXLOCALSEARCH
  int nlp_conopt_ver;             // 2523 ZQ_IPARAM_NLP_CONOPT_VER
  int nlp_use_tarvo_crash;        // 2524 ZQ_IPARAM_NLP_USE_TARVO_CRASH
  int nlp_stall_itrlmt;           // 2525 ZQ_IPARAM_NLP_STALL_ITRLMT
  int nlp_autohess;               // 2526 ZQ_IPARAM_NLP_AUTOHESS
  int nlp_feaschk;                // 2527 ZQ_IPARAM_NLP_FEASCHK
  int nlp_maxsup;                 // 2529 ZQ_IPARAM_NLP_MAXSUP
  int nlp_msw_solidx;             // 2530 ZQ_IPARAM_NLP_MSW_SOLIDX
  int nlp_iters_per_logline;      // 2531 ZQ_IPARAM_NLP_ITERS_PER_LOGLINE
  double nlp_max_retry;           // 2532 ZQ_IPARAM_NLP_MAX_RETRY
  int nlp_msw_norm;               // 2533 ZQ_IPARAM_NLP_MSW_NORM
  int nlp_msw_popsize;            // 2534 ZQ_IPARAM_NLP_MSW_POPSIZE
  int nlp_msw_maxpop;             // 2535 ZQ_IPARAM_NLP_MSW_MAXPOP
  int nlp_msw_maxnoimp;           // 2536 ZQ_IPARAM_NLP_MSW_MAXNOIMP
  int nlp_msw_filtmode;           // 2537 ZQ_IPARAM_NLP_MSW_FILTMODE
  double nlp_msw_poxdist_thres;   // 2538 ZQ_DPARAM_NLP_MSW_POXDIST_THRES
  double nlp_msw_eucdist_thres;   // 2539 ZQ_DPARAM_NLP_MSW_EUCDIST_THRES
  double nlp_msw_xnulrad_factor;  // 2540 ZQ_DPARAM_NLP_MSW_XNULRAD_FACTOR
  double nlp_msw_xkktrad_factor;  // 2541 ZQ_DPARAM_NLP_MSW_XKKTRAD_FACTOR
  int nlp_maxlocalsearch_tree;    // 2542 ZQ_IPARAM_NLP_MAXLOCALSEARCH_TREE
  int nlp_msw_num_threads;        // 2543 ZQ_IPARAM_NLP_MSW_NUM_THREADS
  int nlp_msw_rg_seed;            // 2544 ZQ_IPARAM_NLP_MSW_RG_SEED
  int nlp_msw_prepmode;           // 2545 ZQ_IPARAM_NLP_MSW_PREPMODE
  int nlp_msw_rmapmode;           // 2546 ZQ_IPARAM_NLP_MSW_RMAPMODE
  int nlp_xsmode;                 // 2547 ZQ_IPARAM_NLP_XSMODE
  double nlp_msw_overlap_ratio;   // 2548 ZQ_DPARAM_NLP_MSW_OVERLAP_RATIO
  double nlp_inf;                 // 2549 ZQ_DPARAM_NLP_INF
  int nlp_ipm2grg;                // 2550 ZQ_IPARAM_NLP_IPM2GRG
  int nlp_use_sdp;                // 2551 ZQ_IPARAM_NLP_USE_SDP
  int nlp_linearz_wb_consistent;  // 2552 ZQ_IPARAM_NLP_LINEARZ_WB_CONSISTENT
  double nlp_cutoffobj;           // 2553 ZQ_DPARAM_NLP_CUTOFFOBJ
  int nlp_usecutoffobj;           // 2554 ZQ_IPARAM_NLP_USECUTOFFOBJ
  int nlp_conic_reform;           // 2555 ZQ_IPARAM_NLP_CONIC_REFORM
  int nlp_qp_reform_level;        // 2556 ZQ_IPARAM_NLP_QP_REFORM_LEVEL
  int nlp_convex_flag;            // no parameter: 1 when the convexity check found the model convex
};

// The global solver's parameters, in the record's field order. Fields
// without an identifier are internal settings that keep their initial values.
struct GOPPam {
  double gop_relopttol;      // 6400 ZQ_DPARAM_GOP_RELOPTTOL
  double gop_absopttol;      // 6434 ZQ_DPARAM_GOP_ABSOPTTOL
  double gop_relopttol_int;  // internal relative tolerance (1e-5)
  double gop_flttol;         // 6401 ZQ_DPARAM_GOP_FLTTOL
  double gop_internal_05;    // internal (0.05)
  double gop_boxtol;         // 6402 ZQ_DPARAM_GOP_BOXTOL
  double gop_widtol;         // 6403 ZQ_DPARAM_GOP_WIDTOL
  double gop_deltatol;       // 6404 ZQ_DPARAM_GOP_DELTATOL
  long long gop_internal_9;  // internal 8-byte value (0)
  double gop_box_ratio;      // internal, read by box processing (0.6)
  double gop_prop_ratio;     // internal, read by constraint propagation (0.9999)
  double gop_bndlim;         // 6405 ZQ_DPARAM_GOP_BNDLIM
  double gop_obj_threshold;  // 6440 ZQ_DPARAM_GOP_OBJ_THRESHOLD
  int gop_bndlim_mode;       // 6417 ZQ_IPARAM_GOP_BNDLIM_MODE
  double gop_upper_limit;    // internal upper limit of the driver (1e30)
  double gop_lower_limit;    // internal lower limit of the driver (-1e30)
  int gop_printlevel;        // 6416 ZQ_IPARAM_GOP_PRINTLEVEL
  int gop_opt_mode;          // 6420 ZQ_IPARAM_GOP_OPT_MODE
  int gop_optchkmd;          // 6407 ZQ_IPARAM_GOP_OPTCHKMD
  int gop_branchmd;          // 6408 ZQ_IPARAM_GOP_BRANCHMD
  int gop_maxwidmd;          // 6409 ZQ_IPARAM_GOP_MAXWIDMD
  int gop_prelevel;          // 6410 ZQ_IPARAM_GOP_PRELEVEL
  int gop_corelevel;         // 6419 ZQ_IPARAM_GOP_CORELEVEL
  int gop_postlevel;         // 6411 ZQ_IPARAM_GOP_POSTLEVEL
  int gop_bbsrchmd;          // 6412 ZQ_IPARAM_GOP_BBSRCHMD
  int gop_decompptmd;        // 6413 ZQ_IPARAM_GOP_DECOMPPTMD
  int gop_algreformmd;       // 6414 ZQ_IPARAM_GOP_ALGREFORMMD
  int gop_relbrndmd;         // 6415 ZQ_IPARAM_GOP_RELBRNDMD
  int gop_lpsopt;            // 6425 ZQ_IPARAM_GOP_LPSOPT
  int gop_local_method;      // internal local-solve method (4)
  int gop_internal_31;       // internal, read by the dispatch and the driver (0)
  int gop_internal_32;       // internal, read by the driver (0)
  int gop_heu_mode;          // 6421 ZQ_IPARAM_GOP_HEU_MODE
  int gop_subout_mode;       // 6422 ZQ_IPARAM_GOP_SUBOUT_MODE
  int gop_use_nlpsolve;      // 6423 ZQ_IPARAM_GOP_USE_NLPSOLVE
  int gop_lsolbranlim;       // 6424 ZQ_IPARAM_GOP_LSOLBRANLIM
  int gop_quadmd;            // 6428 ZQ_IPARAM_GOP_QUADMD
  int gop_quad_method;       // 6441 ZQ_IPARAM_GOP_QUAD_METHOD
  int gop_multilinear;       // 6439 ZQ_IPARAM_GOP_MULTILINEAR
  int gop_lim_mode;          // 6429 ZQ_IPARAM_GOP_LIM_MODE
  int gop_linearz;           // 6437 ZQ_IPARAM_GOP_LINEARZ
  int gop_conic_reform;      // 6444 ZQ_IPARAM_GOP_CONIC_REFORM
  int gop_cminlp;            // 6443 ZQ_IPARAM_GOP_CMINLP
  double gop_timlim;         // 6426 ZQ_DPARAM_GOP_TIMLIM and 6406 ZQ_IPARAM_GOP_TIMLIM
  double gop_internal_45;    // internal (-1.0)
  double gop_branch_limit;   // 6427 ZQ_DPARAM_GOP_BRANCH_LIMIT and 6418 ZQ_IPARAM_GOP_BRANCH_LIMIT
  double gop_itrlim;         // 6430 ZQ_DPARAM_GOP_ITRLIM
  double gop_itrlim_sim;     // 6431 ZQ_DPARAM_GOP_ITRLIM_SIM
  double gop_itrlim_ipm;     // 6432 ZQ_DPARAM_GOP_ITRLIM_IPM
  double gop_itrlim_nlp;     // 6433 ZQ_DPARAM_GOP_ITRLIM_NLP
  int gop_sollim;            // 6442 ZQ_IPARAM_GOP_SOLLIM
  int gop_num_threads;       // 6438 ZQ_IPARAM_GOP_NUM_THREADS
  int inGOP;                 // set while the global solver runs
  int gop_bound_solve;       // internal: set on the sub-models that bound one variable (0)
};

struct IISPam {
  int iis_analyze_level;  // 1550 ZQ_IPARAM_IIS_ANALYZE_LEVEL
  int ius_analyze_level;  // 1551 ZQ_IPARAM_IUS_ANALYZE_LEVEL
  int iis_topopt;         // 1552 ZQ_IPARAM_IIS_TOPOPT
  int iis_reopt;          // 1553 ZQ_IPARAM_IIS_REOPT
  int iis_use_sfilter;    // 1554 ZQ_IPARAM_IIS_USE_SFILTER
  int iis_print_level;    // 1555 ZQ_IPARAM_IIS_PRINT_LEVEL
  int iis_infeas_norm;    // 1556 ZQ_IPARAM_IIS_INFEAS_NORM
  double iis_iter_limit;  // 1557 ZQ_IPARAM_IIS_ITER_LIMIT
  int iis_time_limit;     // 1559 ZQ_IPARAM_IIS_TIME_LIMIT
  int iis_method;         // 1560 ZQ_IPARAM_IIS_METHOD
  int iis_use_efilter;    // 1561 ZQ_IPARAM_IIS_USE_EFILTER
  int iis_use_gop;        // 1562 ZQ_IPARAM_IIS_USE_GOP
  int iis_getmode;        // 1564 ZQ_IPARAM_IIS_GETMODE
  int inIIS;              // set while an IIS or IUS analysis runs
};

struct CommonPam {
  int samp_ncm_method;      // 7701 ZQ_IPARAM_SAMP_NCM_METHOD
  int samp_ncm_dstorage;    // 7703 ZQ_IPARAM_SAMP_NCM_DSTORAGE
  double samp_ncm_cutobj;   // 7702 ZQ_DPARAM_SAMP_NCM_CUTOBJ
  double samp_cdsinc;       // 7704 ZQ_DPARAM_SAMP_CDSINC
  int samp_scale;           // 7705 ZQ_IPARAM_SAMP_SCALE
  int samp_ncm_iterlim;     // 7706 ZQ_IPARAM_SAMP_NCM_ITERLIM
  double samp_ncm_opttol;   // 7707 ZQ_DPARAM_SAMP_NCM_OPTTOL
  int samp_num_threads;     // 7708 ZQ_IPARAM_SAMP_NUM_THREADS
  int samp_rg_buffer_size;  // 7709 ZQ_IPARAM_SAMP_RG_BUFFER_SIZE
  int default_seed;         // 1058 ZQ_IPARAM_DEFAULT_SEED
  char gurobi_lib[255];
  char mosek_lib[255];
  char conopt_lib[255];
  char melvu_lib[255];
  char expr_lib[255];
  char tarvoapi_lib[255];
  char osi_backend_lib[255];
  char lua_lib[255];
};
// Stochastic parameters: the environment's block, copied into each model and
// from there into its stochastic data.
struct SPPam {
  int stoc_topopt;                   // 6605
  int stoc_reopt;                    // 6604
  int stoc_method;                   // 6603
  int stoc_deqopt;                   // 6644
  int stoc_deteq_type;               // 6608
  int stoc_print_level;              // 6607
  int lp_print_level;                // copied from the model at solve start
  int mip_print_level;               // copied from the model at solve start
  int stoc_iter_lim;                 // 6606
  int stoc_bucket_size;              // 6612
  int stoc_max_numscens;             // 6613
  int internal_limit;                // 400000
  int stoc_share_begstage;           // 6614
  int stoc_nodelp_prelevel;          // 6615
  int stoc_nsample_stage;            // 6601
  int stoc_nsample_spar;             // 6600
  int stoc_rg_seed;                  // 6602
  int stoc_calc_evpi;                // 6609
  int stoc_debug_mask;               // 6619
  int stoc_samp_cont_only;           // 6611
  int stoc_varcontrol_method;        // 6620
  int stoc_correlation_type;         // 6621
  int stoc_wsbas;                    // 6622
  int stoc_ald_inner_iter_lim;       // 6624
  int stoc_ald_outer_iter_lim;       // 6623
  int core_order_by_stage;           // 6629
  int stoc_namedata_level;           // 6642
  int stoc_map_mpi2lp;               // 6632
  int internal_flag;                 // 1
  int stoc_autoaggr;                 // 6633
  int stoc_benchmark_scen;           // 6634
  int stoc_add_mpi;                  // 6636
  int stoc_elim_fxvar;               // 6637
  int stoc_sbd_numcandid;            // 6640
  int stoc_sbd_objcutflag;           // 6639
  int stoc_sbd_maxcuts;              // 6643
  int stoc_ds_subform;               // 6645
  int stoc_num_threads;              // 6648
  int stoc_deteq_nblocks;            // 6649
  int internal_count;                // 4
  double stoc_relopttol;             // 6617
  double stoc_absopttol;             // 6618
  double stoc_time_lim;              // 6616
  double feastol;                    // replaced from the model's feasibility tolerance
  double stoc_rel_psteptol;          // 6646
  double stoc_rel_dsteptol;          // 6647
  double stoc_infbnd;                // 6635
  double stoc_bigm;                  // 6641
  double stoc_ald_dual_steplen;      // 6627
  double stoc_ald_primal_steplen;    // 6628
  double stoc_ald_primal_feastol;    // 6626
  double stoc_ald_dual_feastol;      // 6625
  double stoc_sbd_objcutval;         // 6638
  char stoc_fmt_node_name[255];      // 6630
  char stoc_fmt_scenario_name[255];  // 6631
};
