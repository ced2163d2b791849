// The relaxation driver's algebraic reformulation, run once per model before
// the row passes when bit 0x20 of ZQ_IPARAM_NLP_CR_ALG_REFORM is set: rows
// with common terms are marked, every nonlinear row gets the result of its
// parenthesis check in its flag word (16 for a polynomial with an integer
// variable, 8 for another product of sums), the product rows of the parent's
// linear rows are added, and every nonlinear constraint row marked 4 or 8
// (and not 16) gets a copy, reloaded with the row loader's rewrites, whose
// flag word is the source's plus 2 and which links back to its source.
// Then the reformulation entry expands the model's own rows and collects
// the common terms of the copies, so that the relaxation sees both forms of
// such a row: the expanded sum of products and the factored one.
#include <vector>

#include "global/reform/common_terms.h"
#include "global/reform/global_rows.h"
#include "global/reform/reform.h"
#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/prereform/prereform.h"
#include "model/model.h"
#include "model/model_access.h"

namespace {

constexpr int kReformBit = 0x20;     // the bit of ZQ_IPARAM_NLP_CR_ALG_REFORM that asks for it
constexpr int kPolyIntegerFlag = 0x40;  // the parenthesis check's polynomial-with-integer result
constexpr int kParenthPolyMark = 16;    // flag word mark of that result
constexpr int kCopyFlag = 2;            // added to a copy's flag word

// The parenthesis check of row k, written into its flag word.
int mark_parentheses(ZQmodel *m, Equation &eq, int k) {
  int res = 0;
  if (int rc = ParenthCheck(k, 0, eq.code.data(), eq, m->instr->vars, &res)) return rc;
  int &f = eq.flags[static_cast<size_t>(k)];
  if (res & kPolyIntegerFlag) {
    if (!(f & kParenthPolyMark)) f += kParenthPolyMark;
  } else if (res != 0) {
    if (!(f & kParenthMark)) f += kParenthMark;
  } else if (f & kParenthMark) {
    f -= kParenthMark;
  }
  return 0;
}

// The product rows of the parent's linear rows; the builder reads the model
// it was copied from through the model's parent link.
int product_rows(ZQmodel *m) {
  const relax_state *rs = relax_state_peek(m);
  ZQmodel *saved = m->parent;
  if (!saved && rs) m->parent = rs->parent;
  const int rc = AddRltQPCons(m);
  m->parent = saved;
  return rc;
}

struct CopyWork {
  PrereformStack stack;
  PrereformBuffer buffer;
  std::vector<int> words;  // the source row's code
};

// Appends the copy of constraint row k through the row loader.
int copy_row(ZQmodel *m, int k, CopyWork &w) {
  Equation &con = m->instr->con;
  const size_t src = static_cast<size_t>(k);
  w.words.assign(con.code.begin() + con.start[src], con.code.begin() + con.end[src]);
  const int flags = con.flags[src] + kCopyFlag;
  if (int rc = AddConstraint(con, con.type[src])) return rc;  // an empty row r to load into
  const int r = con.nrows - 1;
  if (int rc = ZQloadInstRow(m, r, 1, w.words.data(), 0, static_cast<int>(w.words.size()),
                             w.stack, w.buffer))
    return rc;
  const size_t q = static_cast<size_t>(r);
  con.start[q + 1] = con.code_len;
  con.cls[q] = 1, con.flags[q] = flags, con.marks[q] = k + 2;
  return 0;
}

int reform_rows(ZQmodel *m, global_rows &gr) {
  Instruction &st = *m->instr;
  if (int rc = CollectCheck(m, nullptr)) return rc;
  for (int k = 0; k < st.obj.nrows; ++k)
    if (st.obj.cls[static_cast<size_t>(k)] != 0)
      if (int rc = mark_parentheses(m, st.obj, k)) return rc;
  if (int rc = product_rows(m)) return rc;
  if (int rc = relax_rows_ready(st.con)) return rc;
  CopyWork w;
  if (int rc = prereform_records_init(w.stack, w.buffer)) return rc;
  const int rows = st.con.nrows;
  for (int k = 0; k < rows; ++k) {
    if (st.con.cls[static_cast<size_t>(k)] == 0) continue;
    if (int rc = mark_parentheses(m, st.con, k)) return rc;
    const int f = st.con.flags[static_cast<size_t>(k)];
    if (f & (kParenthPolyMark | kPolyIntegerFlag)) continue;
    if (f & (kCommonTermsMark | kParenthMark))
      if (int rc = copy_row(m, k, w)) return rc;
  }
  // The mark tells the reformulation entry where the copies begin.
  gr.reform_mark = st.con.nrows > rows ? -rows : 1;
  gr.added_row_boundary = gr.reform_mark;
  return ZQReformModel(m);
}

}  // namespace

int relax_algebraic_reform(ZQmodel *m) {
  global_rows *gr = global_rows_get(m);
  if (!gr) return ZQERR_OUT_OF_MEMORY;
  if (gr->reform_mark != 0) return 0;
  int bits = 0;
  if (int rc = model_get_int_param(m, ZQ_IPARAM_NLP_CR_ALG_REFORM, &bits)) return rc;
  if (bits <= 0 || !(bits & kReformBit)) return 0;
  Instruction &st = *m->instr;
  if (int rc = relax_rows_ready(st.obj)) return rc;
  if (int rc = relax_rows_ready(st.con)) return rc;
  return reform_rows(m, *gr);
}
