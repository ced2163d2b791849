// xlu factorisation (right-looking, columns taken from a heap by remaining
// count), its sparse and dense solves, the eta file and the ordered position
// set that gives the sparse solves their order.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>
#include <vector>

#include "lu/lu.h"
#include "lu/xlu.h"

namespace {

// ---- ordered position set (process-wide root and cursor) -------------------

struct tnode {
  // Positions in the factor order (steps) when the sparse solve uses the set. They must be
  // nonnegative, because the walk functions return -1 for "no more keys".
  int key;
  tnode *parent, *left, *right;
};
// Shared by the whole process, so only one ordered walk can be live at a time. xlu_sftran empties
// the set on entry and again before it hands over to xlu_etran.
tnode *g_root = nullptr;
// Node last returned by first, last, next or prev; null before a walk starts, after it runs off
// either end, and after its node is deleted.
tnode *g_cursor = nullptr;

tnode *leftmost(tnode *t) {
  while (t && t->left) t = t->left;
  return t;
}
tnode *rightmost(tnode *t) {
  while (t && t->right) t = t->right;
  return t;
}
tnode *find(int k) {
  tnode *t = g_root;
  while (t && t->key != k) t = k < t->key ? t->left : t->right;
  return t;
}
// Children go before the node because their links are read from it. The recursion is as deep as
// the tree is high.
void killnode(tnode *t) {
  if (!t) return;
  killnode(t->left);
  killnode(t->right);
  delete t;
}

void xlog(xlu *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Stays silent unless an owner with a model and a log callback is attached and print_level is
// positive. Text beyond 511 characters is cut off by vsnprintf.
void xlog(xlu *x, const char *fmt, ...) {
  if (!x->owner || !x->owner->model || !x->owner->lusrv.log || x->print_level <= 0) return;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  x->owner->lusrv.log(x->owner->model, buf);
}

// Enlarges to exactly the requested count, so callers that append repeatedly must ask for slack
// themselves. On failure the old block and its capacity stay valid. Elements are moved by realloc,
// so T must be a plain data type.
template <typename T>
bool grow(T **p, int *cap, long long need) {
  if (need <= *cap) return true;
  T *q = static_cast<T *>(std::realloc(*p, sizeof(T) * static_cast<size_t>(need)));
  if (!q) return false;
  *p = q;
  *cap = static_cast<int>(need);
  return true;
}

// Grows a pair of position and value arrays of one capacity.
bool grow2(int **ind, double **val, int *cap, long long need) {
  if (need <= *cap) return true;
  // Each array gets its own copy of the capacity. If the second one fails to grow, the shared
  // capacity keeps the old value, which is still true for both arrays even though the first is now
  // longer.
  int c1 = *cap, c2 = *cap;
  if (!grow(ind, &c1, need) || !grow(val, &c2, need)) return false;
  *cap = static_cast<int>(need);
  return true;
}

// One nonzero of the active submatrix. In a column list k is the row, in a row list k is the
// column; each nonzero is held in both lists with the same value.
struct entry {
  double v;
  int k;
};

}  // namespace

// Returns 0 both for a new key and for one already present, and -1 when memory runs out. Nodes are
// never moved, so adding a key during a walk keeps the cursor valid, and a key ahead of the cursor
// is still visited.
int xlu_tree_add(int k) {
  // Holds the address of the link to fill, so an empty tree and a missing child are handled by the
  // same assignment.
  tnode **link = &g_root;
  tnode *parent = nullptr;
  while (*link) {
    if ((*link)->key == k) return 0;
    parent = *link;
    link = k < parent->key ? &parent->left : &parent->right;
  }
  tnode *t = new (std::nothrow) tnode{k, parent, nullptr, nullptr};
  if (!t) return -1;
  *link = t;
  return 0;
}

// Returns 0 after a deletion and the key itself when it is not found.
int xlu_tree_del(int k) {
  tnode *t = find(k);
  if (!t) return k;
  tnode *repl;
  if (t->left) {
    repl = t->left;
    if (t->right) {
      // Every key in the right subtree exceeds every key in the left one, so it can hang below the
      // largest left key. Deleting 5 with children 3 and 8 puts 3 in its place and 8 to the right
      // of 3.
      tnode *r = rightmost(t->left);
      r->right = t->right;
      t->right->parent = r;
    }
  } else {
    repl = t->right;
  }
  if (repl) repl->parent = t->parent;
  if (!t->parent) {
    g_root = repl;
  } else if (t->parent->left == t) {
    t->parent->left = repl;
  } else {
    t->parent->right = repl;
  }
  // A walk standing on the deleted node ends here: the following next or prev returns -1.
  if (g_cursor == t) g_cursor = nullptr;
  delete t;
  return 0;
}

int xlu_tree_first() {
  g_cursor = leftmost(g_root);
  return g_cursor ? g_cursor->key : -1;
}
int xlu_tree_last() {
  g_cursor = rightmost(g_root);
  return g_cursor ? g_cursor->key : -1;
}
// The successor is the smallest key of the right subtree or, without one, the first ancestor
// reached from a left child. Climbing past the root gives null, hence -1.
int xlu_tree_next() {
  if (!g_cursor) return -1;
  tnode *t = g_cursor;
  if (t->right) {
    t = leftmost(t->right);
  } else {
    while (t->parent && t->parent->right == t) t = t->parent;
    t = t->parent;
  }
  g_cursor = t;
  return t ? t->key : -1;
}
int xlu_tree_prev() {
  if (!g_cursor) return -1;
  tnode *t = g_cursor;
  if (t->left) {
    t = rightmost(t->left);
  } else {
    while (t->parent && t->parent->left == t) t = t->parent;
    t = t->parent;
  }
  g_cursor = t;
  return t ? t->key : -1;
}
void xlu_tree_kill() {
  killnode(g_root);
  g_root = nullptr;
  g_cursor = nullptr;
}

namespace {
void printnode(const tnode *t) {
  if (!t) return;
  printnode(t->left);
  std::printf("    %4d %4d %4d %4d\n", t->key, t->parent ? t->parent->key : -1,
              t->left ? t->left->key : -1, t->right ? t->right->key : -1);
  printnode(t->right);
}
}  // namespace

void xlu_tree_print() {
  std::printf("root node is %4d\n", g_root ? g_root->key : -1);
  std::printf("  data parent left right\n");
  printnode(g_root);
}

// Takes the size by pointer and returns null only if the record itself cannot be allocated. If an
// array fails, the record comes back without n being set, which is why xlufac compares n after the
// call.
xlu_factors *xlu_fac_create(int *pn) {
  int n = *pn;
  xlu_factors *f = new (std::nothrow) xlu_factors;
  if (!f) return nullptr;
  // lbeg and ubeg hold n + 1 offsets, the last one being the end of the final step; the other
  // arrays take the same length.
  int nn = n + 1;
  bool ok = (f->lbeg = static_cast<int *>(std::calloc(nn, sizeof(int)))) &&
            (f->ubeg = static_cast<int *>(std::calloc(nn, sizeof(int)))) &&
            (f->diag = static_cast<double *>(std::calloc(nn, sizeof(double)))) &&
            (f->ltbeg = static_cast<int *>(std::calloc(nn, sizeof(int)))) &&
            (f->utbeg = static_cast<int *>(std::calloc(nn, sizeof(int)))) &&
            (f->step_col = static_cast<int *>(std::calloc(nn, sizeof(int)))) &&
            (f->col_step = static_cast<int *>(std::calloc(nn, sizeof(int)))) &&
            (f->step_row = static_cast<int *>(std::calloc(nn, sizeof(int)))) &&
            (f->row_step = static_cast<int *>(std::calloc(nn, sizeof(int))));
  if (ok) f->n = n;
  return f;
}

// Releases the factors and the eta file together, leaving x itself to its owner. Calling it twice
// is harmless because each freed pointer is cleared.
void xlu_fac_free(xlu *x) {
  if (!x) return;
  xlu_factors *f = x->fac;
  if (f) {
    for (void *p :
         {(void *)f->lbeg, (void *)f->lind, (void *)f->lval, (void *)f->ubeg, (void *)f->uind,
          (void *)f->uval, (void *)f->diag, (void *)f->ltbeg, (void *)f->ltind, (void *)f->ltval,
          (void *)f->utbeg, (void *)f->utind, (void *)f->utval, (void *)f->step_col,
          (void *)f->col_step, (void *)f->step_row, (void *)f->row_step})
      std::free(p);
    delete f;
    x->fac = nullptr;
  }
  std::free(x->eta_val);
  std::free(x->eta_ind);
  x->eta_val = nullptr;
  x->eta_ind = nullptr;
  std::free(x->eta_piv);
  std::free(x->eta_beg);
  x->eta_piv = nullptr;
  x->eta_beg = nullptr;
  // With eta_cnt at zero the loops of xlu_etran and xlu_etrant do not reach the freed arrays.
  x->eta_cnt = x->eta_nnz = x->eta_cap = x->eta_pcap = 0;
  x->mumps = nullptr;
}

// Factors the matrix whose k-th column is cols[basis[k]]. Returns 0 at full rank, 1 when singular
// (the factors then cover the first x->rank steps) and 2 when memory runs out.
int xlufac(xlu *x, int n, const lu_spcol *cols, const int *basis, int print) {
  clock_t t0 = std::clock();
  if (!x->fac || x->fac->n != n) {
    if (x->fac) {
      xlu_factors *keep = x->fac;
      x->fac = nullptr;
      // The old factors are freed through a temporary record, since xlu_fac_free on x would also
      // drop the eta arrays of x.
      xlu tmp;
      tmp.fac = keep;
      tmp.eta_piv = nullptr;
      tmp.eta_beg = nullptr;
      xlu_fac_free(&tmp);
    }
    int nn = n;
    x->fac = xlu_fac_create(&nn);
    if (!x->fac || x->fac->n != n) return 2;
  }
  xlu_factors *f = x->fac;
  int rc = 0;
  try {
    // The active submatrix is held by columns and by rows: the column lists give pivot candidates,
    // the row lists give row counts and the pivot row. Every change below has to be made in both.
    std::vector<std::vector<entry>> cl(n), rl(n);
    long long total = 0;
    for (int k = 0; k < n; ++k) {
      const lu_spcol &c = cols[basis[k]];
      for (int e = 0; e < c.len; ++e) {
        cl[k].push_back({c.val[e], c.ind[e]});
        rl[c.ind[e]].push_back({c.val[e], k});
      }
      total += c.len;
    }
    // A first guess that splits the nonzeros evenly between L and U; the pivot loop enlarges it as
    // needed.
    long long half = total / 2 + 1;
    if (!grow2(&f->lind, &f->lval, &f->lcap, half) || !grow2(&f->uind, &f->uval, &f->ucap, half))
      throw std::bad_alloc();
    for (int i = 0; i < n; ++i)
      f->step_col[i] = f->col_step[i] = f->step_row[i] = f->row_step[i] = -1;
    x->rank = n;
    std::vector<int> key(n), heap(n + 1), inv(n);
    for (int k = 0; k < n; ++k) {
      key[k] = x->use_counts ? static_cast<int>(cl[k].size()) : k;
      // A column count is at most n, so n + 1 puts empty columns behind all others. An empty
      // column at the top therefore means that no usable column is left.
      if (key[k] == 0) key[k] = n + 1;
      heap[k + 1] = k;
      // inv gives the heap slot of a column and must follow each move in heap, because the key
      // updates below look columns up through it.
      inv[k] = k + 1;
    }
    int size = n;
    for (int p = size / 2; p >= 1; --p) hfall(size, key.data(), inv.data(), heap.data(), p);
    std::vector<int> mark(n, 0), posmap(n, -1);
    int stamp = 0;
    int ln = 0, un = 0;
    f->lbeg[0] = f->ubeg[0] = 0;
    for (int m = 0; m < n; ++m) {
      int c = -1, r = -1;
      double piv = 0;
      for (;;) {
        c = heap[1];
        if (cl[c].empty()) {
          xlog(x, "\nsingular matrix(0). xlu->rank deficiency = %d\n", n - m);
          x->rank = m;
          break;
        }
        // n + 2 marks a column whose entries are all too small to pivot on. It is the largest key,
        // so finding it at the top means every remaining column was rejected.
        if (key[c] == n + 2) {
          xlog(x, "\nsingular matrix(1). xlu->rank deficiency = %d\n", n - m);
          x->rank = m;
          c = -1;
          break;
        }
        int best = -1;
        size_t bcnt = 0;
        for (const entry &e : cl[c]) {
          // Among entries above the absolute tolerance the one in the shortest row wins, to limit
          // fill; ties keep the first found. Size relative to the rest of the column is not
          // considered.
          if (std::fabs(e.v) <= x->eps_pivabs) continue;
          if (best < 0 || rl[e.k].size() < bcnt) {
            best = e.k;
            bcnt = rl[e.k].size();
            piv = e.v;
          }
        }
        if (best >= 0) {
          r = best;
          break;
        }
        key[c] = n + 2;
        hfall(size, key.data(), inv.data(), heap.data(), 1);
      }
      if (x->rank == m && m < n && r < 0) break;
      f->step_col[m] = c;
      f->col_step[c] = m;
      f->step_row[m] = r;
      f->row_step[r] = m;
      long long cc = static_cast<long long>(cl[c].size()),
                rr = static_cast<long long>(rl[r].size());
      // This step stores cc - 1 entries in L and rr - 1 in U; the product term is slack for later
      // steps. With ln = 10, cc = 3 and rr = 4 the request is 18 slots, of which 12 are in use
      // after the step.
      if (!grow2(&f->lind, &f->lval, &f->lcap, ln + cc + cc * rr / 2 - 1) ||
          !grow2(&f->uind, &f->uval, &f->ucap, un + rr + cc * rr / 2 - 1))
        throw std::bad_alloc();
      f->diag[m] = piv;
      // Copies are needed because the lists of the pivot row and column are cleared before the
      // update reads them.
      std::vector<entry> lcol, urow;
      for (const entry &e : cl[c])
        if (e.k != r) lcol.push_back(e);
      for (const entry &e : rl[r])
        if (e.k != c) urow.push_back(e);
      for (const entry &e : lcol) {
        // Row and column numbers are stored for now, as the steps of later pivots are not known
        // yet; they are translated after the loop.
        f->lind[ln] = e.k;
        f->lval[ln++] = e.v;
      }
      for (const entry &e : urow) {
        f->uind[un] = e.k;
        f->uval[un++] = e.v;
      }
      f->lbeg[m + 1] = ln;
      f->ubeg[m + 1] = un;
      auto drop = [](std::vector<entry> &v, int k) {
        for (size_t q = 0; q < v.size(); ++q)
          if (v[q].k == k) {
            // List order carries no meaning, so the last entry fills the gap.
            v[q] = v.back();
            v.pop_back();
            return;
          }
      };
      for (const entry &e : lcol) drop(rl[e.k], c);
      for (const entry &e : urow) drop(cl[e.k], r);
      cl[c].clear();
      rl[r].clear();
      // remove the heap top
      heap[1] = heap[size];
      inv[heap[1]] = 1;
      --size;
      if (size > 0) hfall(size, key.data(), inv.data(), heap.data(), 1);
      // Schur complement in both list forms
      for (const entry &l : lcol) {
        int i = l.k;
        // A new stamp per row invalidates all earlier marks without clearing the array.
        ++stamp;
        for (size_t q = 0; q < rl[i].size(); ++q) {
          mark[rl[i][q].k] = stamp;
          posmap[rl[i][q].k] = static_cast<int>(q);
        }
        for (const entry &u : urow) {
          int j = u.k;
          // With l = 2, u = 3 and pivot 4 the entry at (i, j) drops by 1.5; where none exists,
          // -1.5 is added as fill. Entries that cancel to zero stay in the lists and still count.
          double d = l.v * u.v / piv;
          if (mark[j] == stamp) {
            rl[i][posmap[j]].v -= d;
            for (entry &e : cl[j])
              if (e.k == i) {
                e.v -= d;
                break;
              }
          } else {
            rl[i].push_back({-d, j});
            cl[j].push_back({-d, i});
            mark[j] = stamp;
            posmap[j] = static_cast<int>(rl[i].size()) - 1;
          }
        }
      }
      for (const entry &u : urow) {
        int j = u.k;
        // Recomputing the key also lifts the n + 2 mark from a rejected column, which may have
        // gained a usable pivot.
        key[j] = x->use_counts ? static_cast<int>(cl[j].size()) : j;
        if (key[j] == 0) key[j] = n + 1;
        // The count may have gone either way, so the column is moved up and then down from
        // wherever it ended.
        hrise(key.data(), inv.data(), heap.data(), inv[j]);
        hfall(size, key.data(), inv.data(), heap.data(), inv[j]);
      }
    }
    // Unassigned columns and rows take the steps from the rank on.
    int sc = x->rank, sr = x->rank;
    for (int j = 0; j < n; ++j)
      if (f->col_step[j] < 0) {
        f->col_step[j] = sc;
        f->step_col[sc++] = j;
      }
    for (int i = 0; i < n; ++i)
      if (f->row_step[i] < 0) {
        f->row_step[i] = sr;
        f->step_row[sr++] = i;
      }
    // Empty ranges for the steps past the rank let loops over all n steps run without a special
    // case.
    for (int m = x->rank; m < n; ++m) {
      f->diag[m] = 0;
      f->lbeg[m + 1] = ln;
      f->ubeg[m + 1] = un;
    }
    // Needs the unassigned rows and columns numbered first, since entries may refer to them.
    // Afterwards L holds multipliers with an implied unit diagonal, while U keeps its values with
    // the pivots apart in diag.
    for (int m = 0; m < x->rank; ++m) {
      for (int q = f->lbeg[m]; q < f->lbeg[m + 1]; ++q) {
        f->lind[q] = f->row_step[f->lind[q]];
        f->lval[q] /= f->diag[m];
      }
      for (int q = f->ubeg[m]; q < f->ubeg[m + 1]; ++q) f->uind[q] = f->col_step[f->uind[q]];
    }
    if (print) {
      double cost = 2.0 * n + 3.0 * ln + 3.0 * un;
      for (int m = 0; m < n; ++m) {
        double a = f->ubeg[m + 1] - f->ubeg[m], b = f->lbeg[m + 1] - f->lbeg[m];
        cost += a * a + b * b;
      }
      xlog(x, "%9d   %9d %15.0f \n", ln, un, cost);
    }
    std::free(f->ltind);
    std::free(f->ltval);
    std::free(f->utind);
    std::free(f->utval);
    f->ltind = static_cast<int *>(std::malloc(sizeof(int) * (ln + 1)));
    f->ltval = static_cast<double *>(std::malloc(sizeof(double) * (ln + 1)));
    f->utind = static_cast<int *>(std::malloc(sizeof(int) * (un + 1)));
    f->utval = static_cast<double *>(std::malloc(sizeof(double) * (un + 1)));
    if (!f->ltind || !f->ltval || !f->utind || !f->utval) throw std::bad_alloc();
    // L by columns (steps) -> L by rows; U by rows -> U by columns.
    atnum(n, n, f->lbeg, f->lind, f->lval, f->ltbeg, f->ltind, f->ltval);
    atnum(n, n, f->ubeg, f->uind, f->uval, f->utbeg, f->utind, f->utval);
    f->lnnz = ln;
    f->unnz = un;
    f->time = 0;
  } catch (const std::bad_alloc &) {
    rc = 2;
  }
  // Only a full-rank factorisation counts as usable; singularity and lack of memory both set
  // lu_stat to 1.
  if (x->rank == n && rc == 0) {
    x->lu_stat = 0;
    x->nok += 1;
    x->nstable += 1;
  } else {
    x->lu_stat = 1;
  }
  x->nfactor += 1;
  f->time += static_cast<long>(std::clock() - t0);
  if (rc) return rc;
  return x->rank == n ? 0 : 1;
}

// Applies the eta file, oldest first, to a vector in column positions. A negative *cnt means val
// is dense with n entries; otherwise val and ind are packed and duplicates add up. The result is
// always packed, in no sorted order.
int xlu_etran(xlu *x, int n, double *val, int *ind, int *cnt) {
  double *w = x->work;
  uint64_t *st = x->stamp[2];
  uint64_t sv = ++x->stampv[2];
  std::vector<int> touched;
  auto touch = [&](int i) {
    // work holds stale numbers from earlier solves. An entry counts only if its stamp matches, so
    // the first touch zeroes it.
    if (st[i] != sv) {
      st[i] = sv;
      w[i] = 0;
      touched.push_back(i);
    }
  };
  if (*cnt < 0) {
    for (int i = 0; i < n; ++i)
      if (val[i] < -x->eps_nonz || val[i] > x->eps_nonz) {
        touch(i);
        w[i] = val[i];
      }
  } else {
    for (int k = 0; k < *cnt; ++k) {
      touch(ind[k]);
      w[ind[k]] += val[k];
    }
  }
  for (int e = 0; e < x->eta_cnt; ++e) {
    int p = x->eta_piv[e];
    double ap = 0;
    for (int q = x->eta_beg[e]; q < x->eta_beg[e + 1]; ++q)
      if (x->eta_ind[q] == p) ap = x->eta_val[q];
    // An untouched pivot position holds zero, and a zero there leaves the vector unchanged.
    if (st[p] != sv || ap == 0.0) continue;
    // With pivot entry 2 and w[p] = 6 the new value is 3, and an eta entry 4 elsewhere subtracts
    // 12 there.
    double v = w[p] / ap;
    w[p] = v;
    if (v == 0.0) continue;
    for (int q = x->eta_beg[e]; q < x->eta_beg[e + 1]; ++q) {
      int i = x->eta_ind[q];
      if (i == p) continue;
      touch(i);
      w[i] -= x->eta_val[q] * v;
    }
  }
  int o = 0;
  for (int i : touched)
    if (std::fabs(w[i]) > x->eps_nonz) {
      ind[o] = i;
      val[o++] = w[i];
    }
  *cnt = o;
  return 0;
}

// Transposed counterpart of xlu_etran on a dense vector: the etas run newest first, and each one
// changes only its pivot position.
int xlu_etrant(xlu *x, int n, double *w) {
  (void)n;
  for (int e = x->eta_cnt - 1; e >= 0; --e) {
    int p = x->eta_piv[e];
    double ap = 0, s = 0;
    for (int q = x->eta_beg[e]; q < x->eta_beg[e + 1]; ++q) {
      if (x->eta_ind[q] == p) {
        ap = x->eta_val[q];
      } else {
        s += x->eta_val[q] * w[x->eta_ind[q]];
      }
    }
    if (ap != 0.0) w[p] = (w[p] - s) / ap;
  }
  return 0;
}

// Solves with L, U and then the eta file. Input indices are rows, output indices are column
// positions. Returns 3 when the right-hand side does not fit a singular matrix, and 2 when the eta
// file cannot grow.
int xlu_sftran(xlu *x, int n, double *val, int *ind, int *cnt, int keep) {
  xlu_factors *f = x->fac;
  double *w = x->work;
  uint64_t *st = x->stamp[0];
  uint64_t sv = ++x->stampv[0];
  int rank = x->rank;
  double inmax = 0;
  xlu_tree_kill();
  for (int k = 0; k < *cnt; ++k) {
    int s = f->row_step[ind[k]];
    if (st[s] != sv) {
      st[s] = sv;
      w[s] = 0;
      xlu_tree_add(s);
    }
    w[s] += val[k];
    inmax = std::fmax(inmax, std::fabs(val[k]));
  }
  // Fill from step s lands only on later steps, so positions added during the walk are still
  // reached in order. Steps from the rank on have no L entries.
  for (int s = xlu_tree_first(); s >= 0 && s < rank; s = xlu_tree_next()) {
    double v = w[s];
    if (v == 0.0) continue;
    for (int q = f->lbeg[s]; q < f->lbeg[s + 1]; ++q) {
      int t = f->lind[q];
      if (st[t] != sv) {
        st[t] = sv;
        w[t] = 0;
        xlu_tree_add(t);
      }
      w[t] -= f->lval[q] * v;
    }
  }
  int rc = 0;
  // Here fill goes to earlier steps, so the walk runs downwards.
  for (int s = xlu_tree_last(); s >= 0; s = xlu_tree_prev()) {
    if (s >= rank) {
      // Past the rank there is no pivot, so what remains must be near zero. With a largest input
      // of 100, a remainder above 0.001 reports an inconsistent system; the solve still finishes
      // with that part set to zero.
      if (std::fabs(w[s]) > 1e-5 * inmax) rc = 3;
      w[s] = 0;
      continue;
    }
    double v = w[s] / f->diag[s];
    w[s] = v;
    if (v == 0.0) continue;
    for (int q = f->utbeg[s]; q < f->utbeg[s + 1]; ++q) {
      int t = f->utind[q];
      if (st[t] != sv) {
        st[t] = sv;
        w[t] = 0;
        xlu_tree_add(t);
      }
      w[t] -= f->utval[q] * v;
    }
  }
  int o = 0;
  for (int s = xlu_tree_first(); s >= 0; s = xlu_tree_next())
    if (std::fabs(w[s]) > x->eps_nonz) {
      ind[o] = f->step_col[s];
      val[o++] = w[s];
    }
  xlu_tree_kill();
  *cnt = o;
  // The result had to be packed into val and ind first, because xlu_etran reuses the same work
  // array under another stamp.
  xlu_etran(x, n, val, ind, cnt);
  if (keep) {
    // Appends the solved column as a candidate eta. eta_cnt is not raised here, so the solves
    // ignore it until that happens; eta_beg must have room for index eta_cnt + 1.
    long long need = static_cast<long long>(x->eta_nnz) + *cnt;
    if (x->eta_cap < need) {
      int c1 = x->eta_cap, c2 = x->eta_cap;
      if (!grow(&x->eta_val, &c1, need) || !grow(&x->eta_ind, &c2, need)) return 2;
      x->eta_cap = static_cast<int>(need);
    }
    std::memcpy(x->eta_val + x->eta_nnz, val, sizeof(double) * *cnt);
    std::memcpy(x->eta_ind + x->eta_nnz, ind, sizeof(int) * *cnt);
    x->eta_nnz += *cnt;
    x->eta_beg[x->eta_cnt + 1] = x->eta_nnz;
  }
  return rc;
}

// Transposed solve, in the reverse order of xlu_sftran: eta file, U, then L. Input indices are
// column positions, output indices are rows. It works on dense copies and so needs no position
// set.
int xlu_sbtran(xlu *x, int n, double *val, int *ind, int *cnt) {
  xlu_factors *f = x->fac;
  int rank = x->rank;
  std::vector<double> pos(n, 0.0), w(n, 0.0);
  double inmax = 0;
  for (int k = 0; k < *cnt; ++k) {
    pos[ind[k]] += val[k];
    inmax = std::fmax(inmax, std::fabs(val[k]));
  }
  xlu_etrant(x, n, pos.data());
  for (int j = 0; j < n; ++j) w[f->col_step[j]] = pos[j];
  int rc = 0;
  for (int s = 0; s < n; ++s) {
    if (s >= rank) {
      if (std::fabs(w[s]) > 1e-5 * inmax) rc = 3;
      w[s] = 0;
      continue;
    }
    double v = w[s] / f->diag[s];
    w[s] = v;
    if (v == 0.0) continue;
    // Row s of U is a column of its transpose, so the value is pushed forward to later steps.
    for (int q = f->ubeg[s]; q < f->ubeg[s + 1]; ++q) w[f->uind[q]] -= f->uval[q] * v;
  }
  for (int s = rank - 1; s >= 0; --s) {
    double v = 0;
    // L entries of step s refer to later steps, which are already final when going downwards.
    for (int q = f->lbeg[s]; q < f->lbeg[s + 1]; ++q) v += f->lval[q] * w[f->lind[q]];
    w[s] -= v;
  }
  int o = 0;
  for (int s = 0; s < n; ++s)
    if (std::fabs(w[s]) > x->eps_nonz) {
      ind[o] = f->step_row[s];
      val[o++] = w[s];
    }
  *cnt = o;
  return rc;
}

// Dense solve with L and U alone; the eta file is not applied. xv enters by row and leaves by
// column position, and is untouched when 2 is returned.
int xlu_dftran(xlu *x, int n, double *xv) {
  xlu_factors *f = x->fac;
  double *w = static_cast<double *>(std::malloc(sizeof(double) * (n + 1)));
  if (!w) return 2;
  double inmax = maxv(xv, n);
  for (int i = 0; i < n; ++i) w[f->row_step[i]] = xv[i];
  int rank = x->rank;
  for (int s = 0; s < rank; ++s) {
    double v = w[s];
    if (v == 0.0) continue;
    for (int q = f->lbeg[s]; q < f->lbeg[s + 1]; ++q) w[f->lind[q]] -= f->lval[q] * v;
  }
  int rc = 0;
  // Must come before the pass over U, whose rows may refer to these steps: the columns without a
  // pivot are fixed at zero.
  for (int s = rank; s < n; ++s) {
    if (std::fabs(w[s]) > 1e-5 * inmax) rc = 3;
    w[s] = 0;
  }
  for (int s = rank - 1; s >= 0; --s) {
    double v = w[s];
    for (int q = f->ubeg[s]; q < f->ubeg[s + 1]; ++q) v -= f->uval[q] * w[f->uind[q]];
    w[s] = v / f->diag[s];
  }
  for (int s = 0; s < n; ++s) xv[f->step_col[s]] = w[s];
  std::free(w);
  return rc;
}
