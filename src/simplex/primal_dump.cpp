// Debug output of a primal run: the record written back as a model file and
// the listing of its pivot histories. Files go into the current directory
// under a name built here (no directory part is ever taken from outside),
// and only while the record's dump bit is set.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/model.h"
#include "simplex/primal.h"
#include "tarvo.h"

namespace {

constexpr int kDumpBit = 0x20000000;

}  // namespace

int pnumint(const pglp *p) {
  int cnt = 0;
  const int n = std::min(p->n, static_cast<int>(p->ctype.size()));
  for (int j = 0; j < n; ++j)
    if (p->ctype[j] != 'C' && p->ctype[j] != 0) ++cnt;
  return cnt;
}

void pfwrite_glp(pglp *p, int k) {
  if (!(p->prtfg & kDumpBit)) return;
  const int m = p->m, n = p->n;
  char base[64];
  const int len =
      k < 0 ? std::snprintf(base, sizeof base, "glp%06d_ow_stat%02d_sc0.mps", -k, p->xstat)
            : std::snprintf(base, sizeof base, "glp%06d_xx_i%.0f_stat%02d_sc0.mps", k, p->iter,
                            p->xstat);
  if (len <= 0 || len >= static_cast<int>(sizeof base)) return;

  // The structural part in the model's own terms: mirrored columns are
  // turned back and the costs carry the model's sense again.
  std::vector<int> beg(static_cast<size_t>(n) + 1, 0), rows;
  std::vector<double> vals, cost(static_cast<size_t>(n)), lb(static_cast<size_t>(n)),
      ub(static_cast<size_t>(n)), rhs(p->rhs.begin(), p->rhs.begin() + m);
  std::vector<char> types(static_cast<size_t>(m) + 1, 'L');
  rows.reserve(static_cast<size_t>(p->nonz));
  vals.reserve(static_cast<size_t>(p->nonz));
  for (int j = 0; j < n; ++j) {
    const bool mir = j < static_cast<int>(p->mirror.size()) && p->mirror[j];
    const double sg = mir ? -1.0 : 1.0;
    beg[j] = static_cast<int>(rows.size());
    for (int e = p->colbeg[j]; e < p->colbeg[j + 1]; ++e) {
      rows.push_back(p->colind[e]);
      vals.push_back(sg * p->colval[e]);
    }
    cost[j] = p->osense * sg * p->cost[j];
    lb[j] = mir ? -p->ub[j] : p->lb[j];
    ub[j] = mir ? -p->lb[j] : p->ub[j];
  }
  beg[n] = static_cast<int>(rows.size());
  for (int i = 0; i < m; ++i) types[i] = p->rtype[i];
  int rc = 0;
  ZQmodel *md = ZQcreateModel(p->mdl ? p->mdl->env : nullptr, &rc);
  if (!md) return;
  rc = ZQloadLPData(md, m, n, p->osense, p->osense * p->objconst, cost.data(), rhs.data(),
                    types.data(), beg[n], beg.data(), nullptr, vals.data(), rows.data(), lb.data(),
                    ub.data());
  if (rc == 0 && ZQwriteMPSFile(md, base, 0) == 0)
    ZQlogmod(p->mdl, 1, "\n** Exported the model as %s", base);
  ZQdeleteModel(&md);
}

void pdisp_simhist(pglp *p, const phist *h, const char *title) {
  if (!h || p->prtfg <= 0) return;
  ZQlogmod(p->mdl, 1, "\n%s (top:%d)", title, h->top);
  // Oldest first.
  for (int k = h->count - 1; k >= 0; --k) {
    const phist_entry *e = h->back(k);
    ZQlogmod(p->mdl, 1,
             "\nHIST[%03d]: it=%6g, deg=%6d, pivi=%6d, pivj=%6d, vleave=%6d, sumpinf=%e, obj=%e", k,
             e->iter, e->deg, e->pivi, e->pivj, e->vleave, e->val1, e->val2);
  }
}
