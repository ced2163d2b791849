// Mini MIP solve of one independent block of a search's working model: the
// block's rows and columns are copied into a fresh child model of the same
// environment, solved by the serial MIP entry with quiet print levels and
// tight tolerances, and the block's optimal point is copied back. The
// child's progress callback shows the host the parent's statistics plus the
// child's and lets the parent's interrupt stop the child.
#pragma once

struct bnbdata;
struct ZQmodel;

// Outcome of a mini solve (status output of solve_sub_problem).
constexpr int MINI_INFEASIBLE = -1;
constexpr int MINI_UNSOLVED = 0;
constexpr int MINI_SOLVED = 1;

// Solves block p (0-based): its columns are cols[start[p] .. start[p+1]);
// colblk (n) is negative for a column that is fixed or lies in an already
// solved block (its lb value, times its coefficient, leaves the child's
// right-hand sides); lb/ub (n) are the current bounds. x (n) receives the
// block's columns only. rowmark (m ints) is all 0 on entry and on return;
// rowlist holds the block's rows (m ints). *status is MINI_*. Result 0, or
// 2023 when the child was interrupted; every other failure leaves the block
// unsolved with result 0.
int solve_sub_problem(bnbdata *b, int p, const int *start, const int *cols, const int *colblk,
                      const double *lb, const double *ub, double *x, int *status, int *rowmark,
                      int *rowlist);

// Progress callback of the child (user data: the parent's search record).
int layered_callback_sub_problem(ZQmodel *child, int location, void *data);

// Mini solves started in this process (numbers the log lines).
int mini_solve_count();
