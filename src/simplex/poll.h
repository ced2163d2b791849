// The time-limit and callback poll that every long-running solver calls, and
// the process-wide user-interrupt flag with its SIGINT handler.
#pragma once

#include "foundation/lt_time.h"

struct ZQmodel;

// Polls the model: 1 when the time limit (seconds since `start`, wall clock;
// negative: none) has passed, a negative value when the host's progress
// callback asked to stop (minus its absolute value) or an interrupt was
// consumed (-1), else 0. `location` is handed to the host's callback.
int timelapsed(ZQmodel *model, lt_time start, int location, int force, double timelimit);
// The same without the internal progress hook and the MIP proposals.
int timelapsed0(ZQmodel *model, lt_time start, int location, int force, double timelimit);

// SIGINT handler: raises the interrupt flag.
void ZQcheckuserbreak(int signo);
// Clears the flag and installs the handler (the host's handler is saved the
// first time and given back by ZQrestorectrlc).
void ZQresetctrlc();
// Gives the host's SIGINT handler back when ours is installed.
void ZQrestorectrlc();
// The current value of the flag (0 or 1).
int ZQcheckctrlc();
// Reads and clears the flag in one step; returns what it held.
int spx_take_ctrlc();
