// Symmetry in the branch and bound: the search at the start of a solve and
// orbital fixing at the nodes (the calls the driver makes).
#pragma once

struct bnbdata;

// Decides whether symmetry is used (ZQ_IPARAM_MIP_SYMMETRY_MODE), runs the
// search on the model and keeps the result in bnb->syminfo; switches on
// orbital fixing or files symmetry-breaking cuts. 0 when symmetry is simply
// not used, else the error of the search or of the cut set-up.
int bnb_initialize_symmetry(bnbdata *bnb);
// Orbital fixing at node bnb->cur_node from the decisions on its path;
// *count receives the number of fixings made. 0 or 2001.
int bnb_orbital_fixing(bnbdata *bnb, int *count);
// Driver step for a feasible node: orbital fixing at `node`, then
// *resolve = 1 when a fixing cut off the node's relaxation point (the node
// must be solved again). 0 or an error code.
int bnb_orbital_fixing_node(bnbdata *bnb, int node, int *resolve);
// Releases bnb->syminfo (unload).
void bnb_release_symmetry(bnbdata *bnb);
