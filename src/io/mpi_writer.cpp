// ZQwriteMPIFile: writes a model in the instruction-list (MPI) format, so
// that ZQreadMPIFile loads it again. The model's instruction store is the
// source; a model that has none (or whose lists dropped their code because
// the matrix serves them) gets one built from its linear, quadratic and
// cone data first. Variables and rows are written by their names, or by
// generated names when the model has none; every objective and row is
// written as its postfix code, one opcode per line; objectives of the
// model's objective pool beyond the store's are written as linear code.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "instruct/instruct.h"
#include "io/opcode_names.h"
#include "model/model.h"
#include "model/model_names.h"
#include "model/objective_pool.h"
#include "tarvo.h"

namespace {

constexpr int kNameTooLong = 2057;  // a name column wider than 256 characters
// Keys of the objective pool's settings (ZQgetObjPoolParam).
constexpr int kPoolRank = 11073, kPoolWeight = 11074, kPoolRelTol = 11076, kPoolAbsTol = 11077;

struct Writer {
  ZQmodel *m;                    // the model
  const Instruction &st;         // its store
  std::FILE *out;                // the file
  bool named;                    // variables are written by their names
  bool rows_named;               // rows are written by their names
  std::vector<std::string> var;  // name of every variable as written
  std::vector<bool> own;         // the variable's own name (else a generated one)

  const char *row_name(int i, char *buf) const {
    const char *n = rows_named ? model_row_name(m, i) : nullptr;
    if (n && *n) return n;
    std::snprintf(buf, 32, "R%07d", i);
    return nullptr;
  }
};

const char *property_tag(int code) {
  static const char *const tags[] = {
      "", "", "LINEAR", "CONVEX", "CONCAVE", "QUASI_CONVEX", "QUASI_CONCAVE"};
  return code >= 0 && code <= 6 ? tags[code] : "";
}

void name_variables(Writer &w) {
  const int n = w.st.vars.count;
  char buf[32];
  for (int j = 0; j < n; ++j) {
    const char *s = w.named && j < w.m->nvars ? model_col_name(w.m, j) : nullptr;
    if (s && *s) {
      w.var.emplace_back(s), w.own.push_back(true);
      continue;
    }
    const char t = j < static_cast<int>(w.st.vars.types.size()) ? w.st.vars.types[j] : 'C';
    std::snprintf(buf, sizeof buf, t == 'B' ? "B%07d" : t == 'I' ? "I%07d" : "C%07d", j);
    w.var.emplace_back(buf), w.own.push_back(false);
  }
}

int number_value(const Instruction &st, int word, double *v) {
  if (word >= 0 && word < st.nums.count)
    *v = st.nums.values[word];
  else if (word <= -1 && word >= -5)
    *v = st.reserved[-word - 1];
  else if (word == -6)
    *v = 1;
  else if (word == -7)
    *v = -1;
  else if (word == -8)
    *v = 0;
  else
    return ZQERR_BAD_MPI_FILE;
  return 0;
}

void write_var_line(const Writer &w, int j, const char *pad) {
  if (w.own[j])
    std::fprintf(w.out, "%s%s\n", pad, w.var[j].c_str());
  else
    std::fprintf(w.out, "%s%-12s\n", pad, w.var[j].c_str());
}

// One instruction at code[pc]; *words gets its word count.
int write_instruction(const Writer &w, const int *code, int pc, int end, bool objective,
                      int *words) {
  const Instruction &st = w.st;
  const int op = code[pc];
  *words = op == 0 ? 1 : instruction_words(code, pc, end);
  if (*words < 1) return ZQERR_BAD_MPI_FILE;
  char name[kOpcodeNameSize];
  code2str(op, name);
  std::FILE *f = w.out;
  if (!*name) {
    if (objective) std::fprintf(f, "    \n");
    return 0;
  }
  double v = 0;
  switch (op) {
    case EP_PUSH_NUM:
      if (int rc = number_value(st, code[pc + 1], &v)) return rc;
      std::fprintf(f, objective ? "    %-12s      %.16g \n" : "    %-12s      %.20g \n", name, v);
      return 0;
    case EP_PUSH_VAR: {
      const int j = code[pc + 1];
      if (j < 0 || j >= static_cast<int>(w.var.size())) return ZQERR_BAD_MPI_FILE;
      std::fprintf(f, w.own[j] ? "    %-12s %s\n" : "    %-12s %-12s\n", name, w.var[j].c_str());
      return 0;
    }
    case EP_PUSH_SPAR: {
      // A parameter keeps the name its time and stoc files give it.
      char sp[256];
      std::snprintf(sp, sizeof sp, "SP%06d", code[pc + 1]);
      if (w.m->spdata) ZQgetStocParName(w.m, code[pc + 1], sp);
      std::fprintf(f, "    %-12s %-12s\n", name, sp);
      return 0;
    }
    case EP_PUSH_STR: {
      const int k = code[pc + 1];
      if (k < 0 || k >= st.strs.count) return ZQERR_BAD_MPI_FILE;
      std::fprintf(f, "    %-12s %s\n", name, st.strs.text[k].c_str());
      return 0;
    }
    case EP_SUMPROD:
    case EP_VLOOKUP:
      std::fprintf(f, "    %-12s %12d %12d\n", name, code[pc + 1], code[pc + 2]);
      return 0;
    case EP_VPUSH_NUM:
    case EP_VPUSH_VAR:
    case EP_VPUSH_STR: {
      const int n = code[pc + 1];
      std::fprintf(f, "    %-12s %12d\n", name, n);
      for (int k = 0; k < n; ++k) {
        const int x = code[pc + 2 + k];
        if (op == EP_VPUSH_NUM) {
          if (int rc = number_value(st, x, &v)) return rc;
          std::fprintf(f, "      %.20g \n", v);
        } else if (op == EP_VPUSH_VAR) {
          if (x < 0 || x >= static_cast<int>(w.var.size())) return ZQERR_BAD_MPI_FILE;
          write_var_line(w, x, "  ");
        } else {
          if (x < 0 || x >= st.strs.count) return ZQERR_BAD_MPI_FILE;
          std::fprintf(f, "    %s\n", st.strs.text[x].c_str());
        }
      }
      return 0;
    }
    case EP_LSQ: {
      const int mm = code[pc + 1], n = code[pc + 2];
      std::fprintf(f, "    %-12s %12d %12d\n", name, mm, n);
      for (int k = 0; k < mm; ++k) {
        const int x = code[pc + 3 + k];
        if (x < 0 || x >= static_cast<int>(w.var.size())) return ZQERR_BAD_MPI_FILE;
        write_var_line(w, x, "  ");
      }
      for (int k = 0; k < mm * n + n; ++k) {
        if (int rc = number_value(st, code[pc + 3 + mm + k], &v)) return rc;
        std::fprintf(f, "      %.20g \n", v);
      }
      return 0;
    }
    default:
      if (*words == 2)
        std::fprintf(f, "    %-12s %12d\n", name, code[pc + 1]);
      else
        std::fprintf(f, "    %-12s\n", name);
      return 0;
  }
}

int write_code(const Writer &w, const Equation &eq, int r, bool objective) {
  const int *code = eq.code.data();
  for (int pc = eq.start[r], end = eq.end[r], words = 0; pc < end; pc += words)
    if (int rc = write_instruction(w, code, pc, end, objective, &words)) return rc;
  return 0;
}

int write_variables(Writer &w) {
  const Instruction &st = w.st;
  std::FILE *f = w.out;
  std::fprintf(f, "VARIABLES\n");
  int width = 12;
  const bool wide = w.named && !w.var.empty() && w.own[0];
  if (wide) {
    char buf[32];
    for (size_t j = 0; j < w.var.size(); ++j)
      if (w.own[j]) width = std::max(width, static_cast<int>(w.var[j].size()));
    for (int i = 0; i < st.con.nrows && i < w.m->ncons; ++i)
      if (const char *n = w.row_name(i, buf))
        width = std::max(width, static_cast<int>(std::strlen(n)));
    if (width > 256) return kNameTooLong;
    std::fprintf(f, "!  %-*s %20s %20s %20s %8s\n", width, "Name", "Lower Bound", "Initial Point",
                 "Upper Bound", "Type");
  } else {
    std::fprintf(f, "!%-12s %20s %20s %20s %8s\n", "Name", "Lower Bound", "Initial Point",
                 "Upper Bound", "Type");
  }
  if (st.vars.lb.size() < static_cast<size_t>(st.vars.count) ||
      st.vars.ub.size() < static_cast<size_t>(st.vars.count))
    return ZQERR_BAD_MPI_FILE;
  for (int j = 0; j < st.vars.count; ++j) {
    double lo = st.vars.lb[j];
    char type = j < static_cast<int>(st.vars.types.size()) ? st.vars.types[j] : 'C';
    for (int k = 0; k < w.m->nsc; ++k)
      if (w.m->sc_col[k] == j) lo = w.m->sc_lb[k], type = 'S';
    if (w.own[j])
      std::fprintf(f, "   %-*s ", width, w.var[j].c_str());
    else
      std::fprintf(f, "   %-12s ", w.var[j].c_str());
    const double x0 = j < static_cast<int>(st.vars.start.size()) ? st.vars.start[j] : 0.0;
    std::fprintf(f, "%20.16g %20.16g %20.16g %8c\n", lo, x0, st.vars.ub[j], type);
  }
  return 0;
}

// Further objectives of the model's objective pool, as linear code.
void write_pool_objectives(const Writer &w) {
  std::FILE *f = w.out;
  for (int k = 1;; ++k) {
    int sense = 1;
    double constant = 0;
    const double *cost = nullptr;
    if (objpool_get_objective(w.m, k, &sense, &constant, nullptr, &cost) || !cost) return;
    // The pool keeps the costs in the model's sense and minus the constant.
    const double sign = sense == w.m->objsense ? 1.0 : -1.0;
    char nm[32];
    std::snprintf(nm, sizeof nm, "OBJ%05d", k);
    double rank = k, reltol = 0, abstol = 0, weight = 0;
    ZQgetObjPoolParam(w.m, k, kPoolRank, &rank);
    ZQgetObjPoolParam(w.m, k, kPoolRelTol, &reltol);
    ZQgetObjPoolParam(w.m, k, kPoolAbsTol, &abstol);
    ZQgetObjPoolParam(w.m, k, kPoolWeight, &weight);
    std::fprintf(f, "  %-8s    %-10s  %s  %5d  %.8f  %.8f  %.8f\n", nm,
                 sense == 1 ? "MINIMIZE" : "MAXIMIZE", "LINEAR", static_cast<int>(rank), reltol,
                 abstol, weight);
    std::fprintf(f, "    %-12s      %.16g \n", "EP_PUSH_NUM", -constant * sign);
    for (int j = 0; j < w.m->nvars; ++j) {
      const double c = cost[j] * sign;
      if (c == 0) continue;
      std::fprintf(f, "    %-12s %s\n", "EP_PUSH_VAR", w.var[j].c_str());
      if (c == 1) {
        std::fprintf(f, "    %-12s\n", "EP_PLUS");
      } else if (c == -1) {
        std::fprintf(f, "    %-12s\n", "EP_MINUS");
      } else {
        std::fprintf(f, "    %-12s      %.16g \n", "EP_PUSH_NUM", c);
        std::fprintf(f, "    %-12s\n    %-12s\n", "EP_MULTIPLY", "EP_PLUS");
      }
    }
  }
}

int write_objectives(const Writer &w) {
  const Equation &obj = w.st.obj;
  std::fprintf(w.out, "OBJECTIVES\n");
  for (int k = 0; k < obj.nrows; ++k) {
    const char *sense = obj.type[k] == 'L' ? "MINIMIZE" : "MAXIMIZE";
    double rank = k, reltol = 0, abstol = 0, weight = 0;
    if (k > 0 && ZQgetObjPoolParam(w.m, k, kPoolRank, &rank) == 0) {
      ZQgetObjPoolParam(w.m, k, kPoolRelTol, &reltol);
      ZQgetObjPoolParam(w.m, k, kPoolAbsTol, &abstol);
      ZQgetObjPoolParam(w.m, k, kPoolWeight, &weight);
      std::fprintf(w.out, "  OBJ%05d    %-10s  %s  %5d  %.8f  %.8f  %.8f\n", k, sense, "LINEAR",
                   static_cast<int>(rank), reltol, abstol, weight);
    } else {
      std::fprintf(w.out, "  OBJ%05d    %-10s  %s\n", k, sense, property_tag(obj.props[k]));
    }
    if (int rc = write_code(w, obj, k, true)) return rc;
  }
  if (obj.nrows == 1) write_pool_objectives(w);
  return 0;
}

int write_rows(const Writer &w) {
  const Equation &con = w.st.con;
  // The reader wants a row after CONSTRAINTS: a model without rows has no section.
  if (con.nrows > 0) std::fprintf(w.out, "CONSTRAINTS\n");
  char buf[32];
  for (int i = 0; i < con.nrows; ++i) {
    std::string ind;
    for (int k = 0; k < w.m->nind && w.m->ind_row; ++k)
      if (w.m->ind_row[k] == i) {
        ind = " INDICATOR " + w.var[w.m->ind_col[k]] + " " + std::to_string(w.m->ind_val[k]);
        break;
      }
    const char *own = w.row_name(i, buf);
    std::fprintf(w.out, own ? "  %s    %-10c  %s %s\n" : "  %-10s    %-10c  %s %s\n",
                 own ? own : buf, con.type[i], property_tag(con.props[i]), ind.c_str());
    if (int rc = write_code(w, con, i, false)) return rc;
  }
  return 0;
}

// Whether names of one kind read back as written: one token each, none
// taken for a section keyword, no two alike. Otherwise the writer uses
// generated names for that kind.
bool names_read_back(const ZQmodel *m, int count, const char *(*name_of)(const ZQmodel *, int)) {
  static const char *const keywords[] = {"BEGINMODEL", "NUMOBJS",    "NUMVARS",     "NUMCONS",
                                         "VARIABLES",  "OBJECTIVES", "CONSTRAINTS", "ENDMODEL"};
  std::unordered_set<std::string> seen;
  for (int i = 0; i < count; ++i) {
    const char *n = name_of(m, i);
    if (!n || !*n || std::strpbrk(n, " \t\r\n") || !seen.insert(n).second) return false;
    for (const char *k : keywords)
      if (std::strncmp(n, k, std::strlen(k)) == 0) return false;
    if (n[0] == '!' || n[0] == '*' || n[0] == '%') return false;
  }
  return true;
}

// The title: the model's, else the path's file name without extension.
std::string title_of(const ZQmodel *m, const char *path) {
  if (m->title && *m->title) return m->title;
  std::string p(path);
  const size_t slash = p.find_last_of("/\\");
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  return name.substr(0, name.find('.'));
}

int write_file(ZQmodel *m, const char *path) {
  const Instruction &st = *m->instr;
  std::FILE *out = std::fopen(path, "w");
  if (!out) return ZQERR_CANNOT_OPEN_FILE;
  const bool cols = m->nvars > 0 && model_col_name(m, 0) != nullptr;
  const bool rows = m->ncons > 0 && model_row_name(m, 0) != nullptr;
  Writer w{m,
           st,
           out,
           cols && names_read_back(m, m->nvars, model_col_name),
           rows && names_read_back(m, m->ncons, model_row_name),
           {},
           {}};
  if ((cols && !w.named) || (rows && !w.rows_named))
    ZQlogmod(m, 1, "\nNames that would not read back are written as generated names");
  name_variables(w);
  std::fprintf(out, "BEGINMODEL   %-12s\n", title_of(m, path).c_str());
  std::fprintf(out, "! %8s %8d\n", "Number of Objective Functions: ", st.obj.nrows);
  std::fprintf(out, "! %8s %8d\n", "Number of Constraints        : ", st.con.nrows);
  std::fprintf(out, "! %8s %8d\n", "Number of Variables          : ", st.vars.count);
  int rc = write_variables(w);
  if (!rc) rc = write_objectives(w);
  if (!rc) rc = write_rows(w);
  if (!rc) std::fprintf(out, "ENDMODEL\n");
  if (std::fclose(out) != 0 && !rc) rc = ZQERR_CANNOT_OPEN_FILE;
  return rc;
}

bool has_code(const ZQmodel *m) {
  const Instruction *st = m->instr;
  return m->has_instructions && st &&
         st->obj.code.size() >= static_cast<size_t>(st->obj.code_len) &&
         st->con.code.size() >= static_cast<size_t>(st->con.code_len) && st->obj.nrows > 0;
}

}  // namespace

extern "C" ZQ_API int ZQwriteMPIFile(ZQmodel *model, const char *path) {
  if (!model || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    if (!has_code(model)) {
      if (model->nvars < 1) return ZQERR_INFO_NOT_AVAILABLE;
      if (int rc = instruct_convert_lp(model)) return rc;
    }
    if (!has_code(model)) return ZQERR_INFO_NOT_AVAILABLE;
    return write_file(model, path);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
