// Conflict-graph fixing: when a binary becomes fixed, every literal that
// conflicts with its true literal must be false, which may fix further
// binaries in turn. One query step lists the implied fixings of one fixed
// column; the plain closure applies them to the integer bounds (callers that
// save and restore bounds themselves), the recorded closure writes them as
// bin-node entries or node modifications of a tree node, or, at the root,
// applies them for good.
#include "mip/pool/cgraph.h"
#include "mip/tighten/tight_internal.h"
#include "mip/tree/tree.h"

using namespace tight;

namespace {

cgraph *graph(bnbdata *b) { return static_cast<cgraph *>(b->cgraph); }

// Applies entry e (c: column c to 0, ~c: column c to 1) to the integer bounds.
void apply_entry_plain(bnbdata *b, int e) {
  ipdata &ip = b->ip;
  const int c = e >= 0 ? e : ~e, k = ip.intmap[c];
  if (e >= 0) {
    lpdata_update_row_ubound(&b->lp, c, ip.iub[k], ip.ilb[k]);
    ip.iub[k] = ip.ilb[k];
  } else {
    lpdata_update_row_lbound(&b->lp, c, ip.ilb[k], ip.iub[k]);
    ip.ilb[k] = ip.iub[k];
  }
}

// Records entry e at tree node `node`; 0 or 2001.
int record_entry_at_node(bnbdata *b, int node, int e) {
  ipdata &ip = b->ip;
  const int c = e >= 0 ? e : ~e, k = ip.intmap[c];
  NodePool &p = b->pool;
  const bool upper = e >= 0;
  if (b->lb[c] == 0.0 && b->ub[c] == 1.0) {
    int be;
    if (node_get_freebinNode(&p, &be)) return ZQERR_OUT_OF_MEMORY;
    p.bin_nodes[be].code = upper ? ~c : c;
    p.bin_nodes[be].next = p.nodes[node].binhead;
    p.nodes[node].binhead = be;
    int inf = 0;
    apply_bin_node_modification(be, b, 1, 1, &inf);
    return 0;
  }
  const int value = upper ? ip.ilb[k] : ip.iub[k];
  Node &nd = p.nodes[node];
  const int8_t kind = upper ? MOD_INT_UB : MOD_INT_LB;
  if (nd.mod.kind == kind && nd.mod.index == c) {
    const int64_t kept = nd.mod.old_value;
    nd.mod.new_value = value;
    apply_modification(node, b, 1, 1, 0);
    p.nodes[node].mod.old_value = kept;
    return 0;
  }
  int out = -1;
  if (make_node_mod_bound(node, upper ? 1 : 0, c, value, b, &out, 0.0, 0, 0, 1, 1))
    return ZQERR_OUT_OF_MEMORY;
  const int N = b->pool.nodes[node].parent;
  b->pool.nodes[N].estimate = 0.5f;
  b->pool.nodes[N].basis = -1;
  if (tight_state *t = tight_get(b)) t->last_inserted = N;
  return 0;
}

}  // namespace

int bnb_get_probe_graph_fixed_j(bnbdata *bnb, int j, int *list, int *count, const int *ilb,
                                const int *iub) {
  *count = 0;
  cgraph *g = graph(bnb);
  const int k = ipos(bnb, j);
  if (!g || k < 0 || ilb[k] != iub[k] || (ilb[k] != 0 && ilb[k] != 1)) return 0;
  const int n = bnb->lp.n, val = ilb[k];
  const int lit = val == 1 ? j : j + n;
  int *next = nullptr, *target = nullptr, head = -1;
  cgraph_get_prt_adj_edges(g, lit, &head, &next, &target);
  for (int s = head; s >= 0; s = next[s]) {
    const int t = target[s];
    const bool pos = t < n;
    const int c = pos ? t : t - n, kc = ipos(bnb, c);
    if (kc < 0) continue;
    if (ilb[kc] == iub[kc]) {
      if (bnb->lb[c] == bnb->ub[c]) continue;
      const int fixedv = ilb[kc];
      // literal "c is 1" conflicts: c must be 0; literal "c is 0": c must be 1
      if ((pos && fixedv == 1) || (!pos && fixedv == 0)) return -1;
      continue;
    }
    if (ilb[kc] == 0 && iub[kc] == 1) list[(*count)++] = pos ? c : ~c;
  }
  return *count > 0 ? 1 : 0;
}

void bnb_cgraph_fixing2(bnbdata *bnb, int j, int *work, int *nfixed) {
  *nfixed = 0;
  const int k = ipos(bnb, j);
  if (k < 0 || bnb->ip.ilb[k] != bnb->ip.iub[k] || !bnb->cgraph) return;
  tight_state *t = tight_get(bnb);
  int *q = work ? work : (t ? t->cg_queue : nullptr);
  if (!q) return;
  const int n = bnb->lp.n;
  // The queue holds columns to expand; each expansion lists into the tail.
  int head = 0, tail = 1;
  q[0] = j;
  while (head < tail) {
    const int col = q[head++];
    int cnt = 0;
    int *list = q + tail;
    if (tail + 2 * n + 2 > 4 * n + 4 && !work) break;  // queue full: stop following
    const int r = bnb_get_probe_graph_fixed_j(bnb, col, list, &cnt, bnb->ip.ilb, bnb->ip.iub);
    if (r < 0) {
      *nfixed = -1;
      return;
    }
    for (int i = 0; i < cnt; ++i) {
      const int e = list[i], c = e >= 0 ? e : ~e, kc = bnb->ip.intmap[c];
      if (bnb->ip.ilb[kc] == bnb->ip.iub[kc]) continue;  // listed twice by one expansion
      ++*nfixed;
      if (in_block(bnb, c)) apply_entry_plain(bnb, e);
      q[tail++] = c;
    }
  }
}

int bnb_cgraph_fixing(bnbdata *bnb, int j, int *work, int node, int *nfixed, double *lbout,
                      double *ubout, int *ilbout, int *iubout, int *nlist, int *list) {
  if (nlist) *nlist = 0;
  *nfixed = 0;
  const int k = ipos(bnb, j);
  if (k < 0 || bnb->ip.ilb[k] != bnb->ip.iub[k] || !work || !bnb->cgraph) return 0;
  const bool root = tree_at_root(bnb, node);
  const int n = bnb->lp.n;
  int *q = work;
  int head = 0, tail = 1;
  q[0] = j;
  ipdata &ip = bnb->ip;
  while (head < tail) {
    const int col = q[head++];
    int cnt = 0;
    int *lst = q + tail;
    const int r = bnb_get_probe_graph_fixed_j(bnb, col, lst, &cnt, ip.ilb, ip.iub);
    if (r < 0) {
      *nfixed = -1;
      return 0;
    }
    for (int i = 0; i < cnt; ++i) {
      const int e = lst[i], c = e >= 0 ? e : ~e, kc = ip.intmap[c];
      if (ip.ilb[kc] == ip.iub[kc] || !in_block(bnb, c)) continue;
      ++*nfixed;
      ip.iflags[kc] |= IPF_TREE_CHANGED;
      if (!root) {
        if (int rc = record_entry_at_node(bnb, node, e)) return rc;
      } else {
        if (e >= 0) root_set_iub(bnb, kc, ip.ilb[kc]);
        else root_set_ilb(bnb, kc, ip.iub[kc]);
        if (lbout) lbout[c] = dlo(ip.ilb[kc]);
        if (ubout) ubout[c] = dup(ip.iub[kc]);
        if (ilbout) ilbout[kc] = ip.ilb[kc];
        if (iubout) iubout[kc] = ip.iub[kc];
        if (list && nlist) list[(*nlist)++] = c;
      }
      q[tail++] = c;
    }
    (void)n;
  }
  return 0;
}
