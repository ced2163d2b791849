// The heuristic solve: seven MIP heuristics on their own copies of one
// model, the best point installed in the model's MIP solution block.
//
// Four of the heuristics stand on a root node of the branch and bound: the
// copy is presolved, a search record is loaded on the presolved model, the
// root relaxation is solved (not for the rounding without a relaxation),
// one heuristic family runs, and a point found is mapped back to the copy.
// Each leaves a point in its copy's MIP solution block (status 1 or 5).
#pragma once

struct ZQmodel;

// The heuristics of the run, by their place in the run's table.
enum class heu_kind : int {
  pump_one = 0,       // the pump after the pump-style heuristics, first pass
  pump_two = 1,       // the same, second pass
  prerelax_one = 2,   // pre-relaxation heuristic, level 1
  prerelax_three = 3, // level 3
  round_no_lp = 4,    // rounding without a relaxation
  round_root = 5,     // the rounding dispatcher on the root relaxation point
  prerelax_two = 6    // level 2
};
constexpr int HEU_SOLVE_COUNT = 7;

// Pump heuristic on copy c (presolve level, print flag, pass 1 or 2).
int ZQbnbParaFeaPump(ZQmodel *c, int prelevel, int print, int pass);
// Rounding without a relaxation on copy c.
int ZQbnbParaTryGetRoundMipSol(ZQmodel *c, int prelevel, int print);
// Rounding of the root relaxation point of copy c.
int ZQbnbParaTryRoundSol(ZQmodel *c, int prelevel, int print);
// Pre-relaxation heuristic of the given level on copy c.
int ZQbnbParaPreRelax(ZQmodel *c, int level, int print);
// Runs heuristic k on copy c.
int heu_solve_run(heu_kind k, ZQmodel *c, int prelevel);

// The parallel run on model: 0 or an error code; the best point found
// (when it beats the model's own) is in the model's MIP solution block.
int ZQsolveParaHeuMIP(ZQmodel *model);
