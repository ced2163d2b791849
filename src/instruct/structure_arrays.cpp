// Structure arrays built from the parsed rows: the quadratic terms sorted
// by row with duplicate pairs merged, and the nonlinear column structure
// (per variable the constraint rows where it enters nonlinearly, and the
// variables that enter the objective nonlinearly).
#include <algorithm>
#include <new>

#include "instruct/instruct.h"

namespace {

// Merges terms of one row whose column pair (in either order) repeats.
void merge_duplicates(std::vector<QuadTerm> &row_terms, std::vector<QuadTerm> &out) {
  const size_t begin = out.size();
  for (const QuadTerm &t : row_terms) {
    auto same = [&](const QuadTerm &k) {
      return (k.first == t.first && k.second == t.second) ||
             (k.first == t.second && k.second == t.first);
    };
    auto it = std::find_if(out.begin() + static_cast<std::ptrdiff_t>(begin), out.end(), same);
    if (it != out.end())
      it->value += t.value;
    else
      out.push_back(t);
  }
}

}  // namespace

int sort_qc_maxtrix(std::vector<QuadTerm> &terms) {
  try {
    std::stable_sort(terms.begin(), terms.end(),
                     [](const QuadTerm &a, const QuadTerm &b) { return a.row < b.row; });
    std::vector<QuadTerm> out, bucket;
    out.reserve(terms.size());
    for (size_t k = 0; k < terms.size();) {
      size_t e = k;
      while (e < terms.size() && terms[e].row == terms[k].row) ++e;
      bucket.assign(terms.begin() + static_cast<std::ptrdiff_t>(k),
                    terms.begin() + static_cast<std::ptrdiff_t>(e));
      merge_duplicates(bucket, out);
      k = e;
    }
    terms.swap(out);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

void GenNLMod(Instruction &st) {
  const int n = st.vars.count;
  const NonzeroPart &obj = st.obj_part, &con = st.con_part;
  st.nl_obj_vars.clear();
  for (int j = 0; j < n && !obj.col_beg.empty(); ++j)
    if (obj.col_beg[j + 1] - obj.col_beg[j] == 1 && obj.nz_flag[obj.col_beg[j]] == 1)
      st.nl_obj_vars.push_back(j);
  st.nl_col_cnt.assign(static_cast<size_t>(n), 0);
  st.nl_col_rows.clear();
  for (int j = 0; j < n && !con.col_beg.empty(); ++j)
    for (int k = con.col_beg[j]; k < con.col_beg[j + 1]; ++k)
      if (con.nz_flag[k] == 1) {
        st.nl_col_rows.push_back(con.nz_index[k]);
        ++st.nl_col_cnt[static_cast<size_t>(j)];
      }
  st.nl_col_beg.assign(static_cast<size_t>(n) + 1, -1);
  if (n > 0) st.nl_col_beg[0] = st.nl_col_cnt[0] > 0 ? 0 : -1;
  for (int j = 1; j <= n; ++j) {
    const int prev = st.nl_col_beg[static_cast<size_t>(j) - 1];
    const int cnt_here = j < n ? st.nl_col_cnt[static_cast<size_t>(j)] : 0;
    if (prev != -1)
      st.nl_col_beg[static_cast<size_t>(j)] = prev + st.nl_col_cnt[static_cast<size_t>(j) - 1];
    else
      st.nl_col_beg[static_cast<size_t>(j)] = cnt_here > 0 ? 0 : -1;
  }
}
