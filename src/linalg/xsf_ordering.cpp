// Multiple minimum degree ordering (Liu), quotient-graph form with mass
// elimination, external degrees and multiple elimination. Arrays are 1-based:
// every pointer is shifted by one on entry so that a[1] is the first element.
#include <cstdlib>

#include "linalg/xsf_supernodal.h"

namespace {

// Computes an elimination order for a symmetric graph and returns it as a permutation and its
// inverse. genmmd_ builds degree lists and then works in rounds: eliminate turns nodes of low
// degree into elements, and update recomputes the degrees of the nodes they touched. At the end
// number turns the recorded order and merges into perm and invp. The steps share state through
// signs: in adjncy a negative entry links to the next storage segment and 0 ends a list, while a
// negative dforw marks an eliminated or merged node.
struct Mmd {
  int n;
  int *xadj, *adjncy, *dforw, *dbakw, *dhead, *qsize, *llist, *marker;
  // A node counts as seen when its marker is at least tag, so tag must stay below maxint, the
  // marker value of merged nodes.
  int maxint, tag;

  void init() {
    for (int node = 1; node <= n; ++node) {
      dhead[node] = 0;
      qsize[node] = 1;
      marker[node] = 0;
      llist[node] = 0;
    }
    for (int node = 1; node <= n; ++node) {
      // Lists are indexed by degree plus one. If nodes 1 and 3 both have two neighbours, list 3
      // runs 3, 1: dhead[3] = 3, dforw[3] = 1, dbakw[1] = 3, and the head stores its list number
      // as dbakw[3] = -3.
      const int ndeg = xadj[node + 1] - xadj[node] + 1;
      const int fnode = dhead[ndeg];
      dforw[node] = fnode;
      dhead[ndeg] = node;
      if (fnode > 0) dbakw[fnode] = node;
      dbakw[node] = -ndeg;
    }
  }

  void reset_tags() {
    tag = 1;
    for (int i = 1; i <= n; ++i)
      if (marker[i] < maxint) marker[i] = 0;
  }

  // Turns mdnode into an element whose node list is written over its own adjacency and, when that
  // is full, over the storage of the elements it absorbs. The caller must first unlink mdnode,
  // make its dforw negative and raise tag.
  void eliminate(int mdnode) {
    marker[mdnode] = tag;
    int istrt = xadj[mdnode], istop = xadj[mdnode + 1] - 1;
    int elmnt = 0, rloc = istrt, rlmt = istop;
    for (int i = istrt; i <= istop; ++i) {
      const int nabor = adjncy[i];
      if (nabor == 0) break;
      if (marker[nabor] >= tag) continue;
      marker[nabor] = tag;
      if (dforw[nabor] < 0) {
        llist[nabor] = elmnt;
        elmnt = nabor;
      } else {
        adjncy[rloc++] = nabor;
      }
    }
    // Merge with the reachable nodes of the generalised elements.
    while (elmnt > 0) {
      adjncy[rlmt] = -elmnt;
      int link = elmnt;
      bool done = false;
      while (!done) {
        const int jstrt = xadj[link], jstop = xadj[link + 1] - 1;
        bool restarted = false;
        for (int j = jstrt; j <= jstop; ++j) {
          const int node = adjncy[j];
          if (node < 0) {
            link = -node;
            restarted = true;
            break;
          }
          if (node == 0) break;
          if (marker[node] >= tag || dforw[node] < 0) continue;
          marker[node] = tag;
          while (rloc >= rlmt) {
            const int lk = -adjncy[rlmt];
            rloc = xadj[lk];
            rlmt = xadj[lk + 1] - 1;
          }
          adjncy[rloc++] = node;
        }
        if (!restarted) done = true;
      }
      elmnt = llist[elmnt];
    }
    if (rloc <= rlmt) adjncy[rloc] = 0;
    // For each node of the reachable set.
    int link = mdnode;
    for (;;) {
      const int is = xadj[link], ie = xadj[link + 1] - 1;
      bool restarted = false, finished = false;
      for (int i = is; i <= ie; ++i) {
        const int rnode = adjncy[i];
        if (rnode < 0) {
          link = -rnode;
          restarted = true;
          break;
        }
        if (rnode == 0) {
          finished = true;
          break;
        }
        const int pvnode = dbakw[rnode];
        if (pvnode != 0 && pvnode != -maxint) {
          const int nxnode = dforw[rnode];
          if (nxnode > 0) dbakw[nxnode] = pvnode;
          if (pvnode > 0) dforw[pvnode] = nxnode;
          if (pvnode < 0) dhead[-pvnode] = nxnode;
        }
        const int jstrt = xadj[rnode], jstop = xadj[rnode + 1] - 1;
        int xqnbr = jstrt;
        for (int j = jstrt; j <= jstop; ++j) {
          const int nabor = adjncy[j];
          if (nabor == 0) break;
          // Marked neighbours are dropped because the new element covers those links. With mdnode
          // 7 and node 9 also reached, a list 4, 7, 9 shrinks to 4 and then becomes 4, 7, 0, with
          // dforw set to 2.
          if (marker[nabor] >= tag) continue;
          adjncy[xqnbr++] = nabor;
        }
        const int nqnbrs = xqnbr - jstrt;
        // Nothing is left outside the element, so rnode can be eliminated together with mdnode.
        // Its weight moves there and dforw records the node it joined.
        if (nqnbrs <= 0) {
          qsize[mdnode] += qsize[rnode];
          qsize[rnode] = 0;
          marker[rnode] = maxint;
          dforw[rnode] = -mdnode;
          dbakw[rnode] = -maxint;
        } else {
          dforw[rnode] = nqnbrs + 1;
          dbakw[rnode] = 0;
          adjncy[xqnbr] = mdnode;
          ++xqnbr;
          if (xqnbr <= jstop) adjncy[xqnbr] = 0;
        }
      }
      if (finished || !restarted) break;
    }
  }

  // Degree of enode: adds the sizes of the nodes of element `link` (and its
  // continuation segments) not yet marked with tag.
  void insert_degree(int enode, int deg, int *mdeg) {
    // deg includes enode's own size, which is taken off before adding one for the list index. A
    // total of 8 with enode standing for 2 nodes goes to list 7. Lowering mdeg keeps the next
    // round from starting above it.
    deg = deg - qsize[enode] + 1;
    const int fnode = dhead[deg];
    dforw[enode] = fnode;
    dbakw[enode] = -deg;
    if (fnode > 0) dbakw[fnode] = enode;
    dhead[deg] = enode;
    if (deg < *mdeg) *mdeg = deg;
  }

  void update(int ehead, int delta, int *mdeg) {
    const int mdeg0 = *mdeg + delta;
    for (int elmnt = ehead; elmnt > 0; elmnt = llist[elmnt]) {
      // Nodes of the element get mtag, which lies above the tags used for single nodes below, so
      // they look seen and are not counted twice. With tag 10 and mdeg0 4, mtag is 14 and the
      // single nodes start at 11.
      int mtag = tag + mdeg0;
      if (mtag >= maxint) {
        reset_tags();
        mtag = tag + mdeg0;
      }
      int q2head = 0, qxhead = 0, deg0 = 0;
      int link = elmnt;
      for (bool more = true; more;) {
        more = false;
        const int is = xadj[link], ie = xadj[link + 1] - 1;
        for (int i = is; i <= ie; ++i) {
          const int enode = adjncy[i];
          if (enode < 0) {
            link = -enode;
            more = true;
            break;
          }
          if (enode == 0) break;
          if (qsize[enode] == 0) continue;
          deg0 += qsize[enode];
          marker[enode] = mtag;
          // A non-zero value means the degree was already set through an earlier element of this
          // round, or the node is being kept off the lists.
          if (dbakw[enode] != 0) continue;
          if (dforw[enode] == 2) {
            llist[enode] = q2head;
            q2head = enode;
          } else {
            llist[enode] = qxhead;
            qxhead = enode;
          }
        }
      }
      // Nodes with two neighbours: the element and one other.
      for (int enode = q2head; enode > 0; enode = llist[enode]) {
        if (dbakw[enode] != 0) continue;
        ++tag;
        int deg = deg0;
        const int istrt = xadj[enode];
        int nabor = adjncy[istrt];
        if (nabor == elmnt) nabor = adjncy[istrt + 1];
        if (dforw[nabor] >= 0) {
          deg += qsize[nabor];
        } else {
          int lk = nabor;
          for (bool more = true; more;) {
            more = false;
            const int is = xadj[lk], ie = xadj[lk + 1] - 1;
            for (int i = is; i <= ie; ++i) {
              const int node = adjncy[i];
              if (node == enode) continue;
              if (node < 0) {
                lk = -node;
                more = true;
                break;
              }
              if (node == 0) break;
              if (qsize[node] == 0) continue;
              if (marker[node] < tag) {
                marker[node] = tag;
                deg += qsize[node];
                continue;
              }
              if (dbakw[node] != 0) continue;
              // node lies in both elements. With dforw 2 it has no other neighbours, so it joins
              // enode; deg0 still counts its weight, which insert_degree takes off through the
              // larger qsize. Otherwise its degree cannot be below enode's, so it stays off the
              // lists until a later elimination touches it.
              if (dforw[node] == 2) {
                qsize[enode] += qsize[node];
                qsize[node] = 0;
                marker[node] = maxint;
                dforw[node] = -enode;
                dbakw[node] = -maxint;
              } else {
                dbakw[node] = -maxint;
              }
            }
          }
        }
        insert_degree(enode, deg, mdeg);
      }
      // Nodes with more neighbours.
      for (int enode = qxhead; enode > 0; enode = llist[enode]) {
        if (dbakw[enode] != 0) continue;
        ++tag;
        int deg = deg0;
        const int istrt = xadj[enode], istop = xadj[enode + 1] - 1;
        for (int i = istrt; i <= istop; ++i) {
          const int nabor = adjncy[i];
          if (nabor == 0) break;
          if (marker[nabor] >= tag) continue;
          marker[nabor] = tag;
          if (dforw[nabor] >= 0) {
            deg += qsize[nabor];
            continue;
          }
          int lk = nabor;
          for (bool more = true; more;) {
            more = false;
            const int js = xadj[lk], je = xadj[lk + 1] - 1;
            for (int j = js; j <= je; ++j) {
              const int node = adjncy[j];
              if (node < 0) {
                lk = -node;
                more = true;
                break;
              }
              if (node == 0) break;
              if (marker[node] >= tag) continue;
              marker[node] = tag;
              deg += qsize[node];
            }
          }
        }
        insert_degree(enode, deg, mdeg);
      }
      tag = mtag;
    }
  }

  void number(int *perm, int *invp) {
    // perm and invp still hold dbakw and dforw here. If node 5 has number 3 and node 8 joined it,
    // this gives perm[5] = 3 and perm[8] = -5. Node 8 then gets 4, and perm[5] rises to 4 so that
    // the next merged node gets 5.
    for (int node = 1; node <= n; ++node) perm[node] = qsize[node] <= 0 ? invp[node] : -invp[node];
    for (int node = 1; node <= n; ++node) {
      if (perm[node] > 0) continue;
      int father = node;
      while (perm[father] <= 0) father = -perm[father];
      const int root = father;
      const int num = perm[root] + 1;
      invp[node] = -num;
      perm[root] = num;
      father = node;
      for (;;) {
        const int nextf = -perm[father];
        if (nextf <= 0) break;
        perm[father] = -root;
        father = nextf;
      }
    }
    for (int node = 1; node <= n; ++node) {
      const int num = -invp[node];
      invp[node] = num;
      perm[num] = node;
    }
  }
};

}  // namespace

// adjncy is overwritten as working storage. If poll asks to stop, the result is false and perm and
// invp still hold list links, not an ordering.
bool genmmd_(const int *neqns, int *xadj, int *adjncy, int *invp, int *perm, const int *delta,
             int *dhead, int *qsize, int *llist, int *marker, const int *maxint, int *nofsub,
             const xsf_poll *poll) {
  const int n = *neqns;
  if (n <= 0) return true;
  Mmd g{n,         xadj - 1,  adjncy - 1, invp - 1, perm - 1, dhead - 1,
        qsize - 1, llist - 1, marker - 1, *maxint,  1};
  int *dforw = g.dforw, *dbakw = g.dbakw;
  (void)dbakw;
  int nsub = 0;
  g.init();
  int num = 1;
  // Isolated nodes first.
  for (int nextmd = g.dhead[1]; nextmd > 0;) {
    const int mdnode = nextmd;
    nextmd = dforw[mdnode];
    g.marker[mdnode] = g.maxint;
    dforw[mdnode] = -num;
    ++num;
  }
  if (num <= n) {
    g.tag = 1;
    g.dhead[1] = 0;
    int mdeg = 2;
    for (;;) {
      // A poll per round and per eliminated node: on graphs that fill up
      // one round eliminates many nodes of large elements, and its update
      // is as long as they are.
      if (poll && poll->stop()) return false;
      while (g.dhead[mdeg] <= 0) ++mdeg;
      // delta widens a round: with mdeg 3 and delta 1, lists 3 and 4 are both used before degrees
      // are updated. A negative value ends the round after one node.
      const int mdlmt = mdeg + *delta;
      int ehead = 0;
      bool all_done = false;
      for (;;) {
        int mdnode = g.dhead[mdeg];
        if (mdnode <= 0) {
          ++mdeg;
          if (mdeg > mdlmt) break;
          continue;
        }
        const int nextmd = dforw[mdnode];
        g.dhead[mdeg] = nextmd;
        if (nextmd > 0) g.dbakw[nextmd] = -mdeg;
        dforw[mdnode] = -num;
        nsub += mdeg + g.qsize[mdnode] - 2;
        // The pivot takes all remaining numbers, as with n = 10, num = 9 and size 2, so no element
        // has to be formed.
        if (num + g.qsize[mdnode] > n) {
          all_done = true;
          break;
        }
        if (poll && poll->stop()) return false;
        ++g.tag;
        if (g.tag >= g.maxint) g.reset_tags();
        g.eliminate(mdnode);
        // qsize is read after eliminate, which may have merged more nodes into mdnode; this
        // reserves numbers for them, which number hands out later.
        num += g.qsize[mdnode];
        g.llist[mdnode] = ehead;
        ehead = mdnode;
        if (*delta < 0) break;
      }
      if (all_done || num > n) break;
      g.update(ehead, *delta, &mdeg);
    }
  }
  *nofsub = nsub;
  g.number(g.dbakw, g.dforw);
  return true;
}

void ordmmd_(const int *neqns, int *adj_start, int *adj_list, int *inv_perm, int *perm,
             const int *iwsiz, int *iwork, int *nofsub, int *iflag, const xsf_poll *poll) {
  const int n = *neqns;
  *iflag = 0;
  // iwork is cut into four arrays of n for dhead, qsize, llist and marker, so n = 100 needs at
  // least 400 entries.
  if (*iwsiz < 4 * n) {
    *iflag = -1;
    return;
  }
  const int delta = 0, maxint = 32767;
  if (!genmmd_(neqns, adj_start, adj_list, inv_perm, perm, &delta, iwork, iwork + n,
               iwork + 2 * n, iwork + 3 * n, &maxint, nofsub, poll))
    *iflag = kXsfStopped;
}
