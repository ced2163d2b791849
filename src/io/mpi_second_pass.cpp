// Second pass of the MPI reader: the sections in their order (BEGINMODEL,
// size lines, VARIABLES, OBJECTIVES, CONSTRAINTS, ENDMODEL), as a state
// machine over the file's lines. Headers give each objective its sense,
// property and name and each row its type, property, name and indicator;
// code lines go to the code-line reader.
#include <cctype>
#include <cstring>

#include "io/mpi_model.h"
#include "io/mps_tokens.h"
#include "tarvo.h"

namespace {

constexpr int kBad = ZQERR_BAD_MPI_FILE;

// Section states.
enum : int { kStart = 0, kSizes = 1, kObjHeader = 2, kRows = 3, kVars = 4, kCode = 5, kEnd = 6 };

// Property tags, matched as prefixes in this order; -1 for another text.
int property_code(const std::string &tag) {
  static const char *const tags[] = {"CONST",   "LINEAR",       "CONVEX",
                                     "CONCAVE", "QUASI_CONVEX", "QUASI_CONCAVE"};
  for (int k = 0; k < 6; ++k)
    if (mpi_prefix(tag, tags[k])) return k + 1;
  return -1;
}

int sense_of(const std::string &w) {
  if (mpi_prefix(w, "ZQ_MIN") || mpi_prefix(w, "MIN")) return 1;
  if (mpi_prefix(w, "ZQ_MAX") || mpi_prefix(w, "MAX")) return -1;
  return 0;
}

int variable_line(const MpiTokens &t, MpiFile &f) {
  if (t.count != 5) return kBad;
  const std::string &type = t.tok[4];
  if (type.size() != 1 || !std::strchr("CBIS", type[0])) return kBad;
  const int j = static_cast<int>(f.var_name.size());
  f.var_name.push_back(t.tok[0]);
  f.lb.push_back(mpi_real(t.tok[1]));
  f.start.push_back(mpi_real(t.tok[2]));
  f.ub.push_back(mpi_real(t.tok[3]));
  f.var_type.push_back(type[0]);
  f.var_exact.emplace(t.tok[0], j);
  f.var_folded.emplace(mpi_fold(t.tok[0]), j);
  return 0;
}

int objective_header(const MpiTokens &t, MpiFile &f) {
  if (t.tok.size() < 2) return kBad;
  const int sense = sense_of(t.tok[1]);
  if (sense == 0) return kBad;
  int prop = 0;
  if (t.tok.size() >= 3 && (prop = property_code(t.tok[2])) < 0) return kBad;
  long long rank = -1;
  double tol[3] = {0, 0, 0};  // relative tolerance, absolute tolerance, weight
  if (t.tok.size() >= 4 && !mpi_integer(t.tok[3], &rank)) return kBad;
  for (size_t k = 4; k < t.tok.size() && k < 7; ++k) tol[k - 4] = mpi_real(t.tok[k]);
  f.obj_rank.push_back(rank);
  f.obj_reltol.push_back(tol[0]), f.obj_abstol.push_back(tol[1]), f.obj_weight.push_back(tol[2]);
  f.obj_name.push_back(t.tok[0]);
  f.obj_sense.push_back(sense);
  f.obj_prop.push_back(prop);
  f.obj_beg.push_back(static_cast<int>(f.code.size()));
  return 0;
}

// "INDICATOR" variable value, at tokens k + 1 and k + 2.
int indicator(const MpiTokens &t, size_t k, MpiFile &f) {
  if (t.tok.size() < k + 3) return kBad;
  const int j = mpi_find_var(f, t.tok[k + 1]);
  if (j < 0) return kBad;
  if (ZQI_IsNumber(t.tok[k + 2].c_str())) return ZQERR_BAD_MPS_FILE;
  long long v = 0;
  if (!mpi_integer(t.tok[k + 2], &v) || (v != 0 && v != 1)) return kBad;
  f.ind_row.push_back(static_cast<int>(f.row_beg.size()) - 1);
  f.ind_col.push_back(j);
  f.ind_val.push_back(static_cast<int>(v));
  return 0;
}

int row_header(const MpiTokens &t, MpiFile &f, bool first) {
  if (t.tok.size() < 2) return kBad;
  const std::string &type = t.tok[1];
  if ((!first && type.size() != 1) || !std::strchr("LEGN", type[0])) return kBad;
  f.row_name.push_back(t.tok[0]);
  f.row_type.push_back(type[0]);
  f.row_beg.push_back(static_cast<int>(f.code.size()));
  f.row_prop.push_back(0);
  if (t.tok.size() < 3) return 0;
  if (t.tok[2] == "INDICATOR") return indicator(t, 2, f);
  const int prop = property_code(t.tok[2]);
  if (prop < 0) return kBad;
  f.row_prop.back() = prop;
  if (t.tok.size() >= 4 && t.tok[3] == "INDICATOR") return indicator(t, 3, f);
  return 0;
}

int size_line(const MpiTokens &t, MpiFile &f, bool *taken) {
  long long *slot = nullptr;
  if (mpi_prefix(t.tok[0], "NUMOBJS")) slot = &f.decl_objs;
  if (mpi_prefix(t.tok[0], "NUMVARS")) slot = &f.decl_vars;
  if (mpi_prefix(t.tok[0], "NUMCONS")) slot = &f.decl_cons;
  *taken = slot != nullptr;
  if (!slot) return 0;
  long long n = 0;
  if (t.tok.size() < 2 || !mpi_integer(t.tok[1], &n)) return kBad;
  *slot = n;
  return 0;
}

// One line read in the state it arrives in; *again asks to read it again.
int step(MpiCursor &cur, const MpiTokens &t, MpiFile &f, int *state, bool *first_row) {
  const std::string &w = t.tok[0];
  switch (*state) {
    case kStart:
      if (!mpi_prefix(w, "BEGINMODEL")) return kBad;
      if (t.tok.size() >= 2) f.title = t.tok[1];
      *state = kSizes;
      return 0;
    case kSizes: {
      bool taken = false;
      if (int rc = size_line(t, f, &taken)) return rc;
      if (taken) return 0;
      if (!mpi_prefix(w, "VARIABLES")) return kBad;
      *state = kVars;
      return 0;
    }
    case kVars:
      if (mpi_prefix(w, "OBJECTIVES")) {
        *state = kObjHeader;
        return 0;
      }
      return variable_line(t, f);
    case kObjHeader:
      if (int rc = objective_header(t, f)) return rc;
      *state = kCode;
      return 0;
    case kRows:
      if (mpi_prefix(w, "CONSTRAINTS")) return 0;
      if (int rc = row_header(t, f, *first_row)) return rc;
      *first_row = false;
      *state = kCode;
      return 0;
    default:
      return mpi_code_line(cur, t, f, state);
  }
}

}  // namespace

std::string mpi_fold(const std::string &name) {
  std::string s = name;
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

int mpi_find_var(const MpiFile &f, const std::string &name) {
  auto e = f.var_exact.find(name);
  if (e != f.var_exact.end()) return e->second;
  auto g = f.var_folded.find(mpi_fold(name));
  return g != f.var_folded.end() ? g->second : -1;
}

int mpi_second_pass(MpiCursor &cur, MpiFile &f) {
  int state = kStart;
  bool first_row = true;
  MpiTokens t;
  while (state != kEnd && cur.next(t)) {
    int before = state;
    if (int rc = step(cur, t, f, &state, &first_row)) return rc;
    // A code line that turned out to be the next header is read again.
    if (before == kCode && (state == kObjHeader || state == kRows) &&
        !mpi_prefix(t.tok[0], "CONSTRAINTS"))
      if (int rc = step(cur, t, f, &state, &first_row)) return rc;
  }
  if (state != kEnd) {
    if (cur.lines->empty()) cur.error_line = 0, cur.error_text.clear();
    return kBad;  // no ENDMODEL
  }
  auto differs = [](long long declared, size_t n) {
    return declared > 0 && static_cast<size_t>(declared) != n;
  };
  if (differs(f.decl_objs, f.obj_beg.size()) || differs(f.decl_vars, f.var_name.size()) ||
      differs(f.decl_cons, f.row_beg.size()))
    return kBad;
  if (f.var_name.empty() || f.obj_beg.empty()) return kBad;
  return 0;
}
