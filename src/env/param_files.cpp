// Parameter files and parameter descriptions: the environment's parameter
// file and its comma-separated companion, the readers, the AsciiDoc table,
// and the questions about parameters by identifier, macro name or keyword.
#include "env/param_files.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "env/param_items.h"
#include "foundation/input_files.h"

namespace {

// Superseded macro names and their replacements (held in place: a table of
// pointers would be fixed up at every load of the library).
const char kRenames[][2][40] = {
    {"ZQ_IPARAM_NLP_MSW_MAXREF", "ZQ_IPARAM_NLP_MSW_POPSIZE"},
    {"ZQ_IPARAM_STOC_DEBUG_LEVEL", "ZQ_IPARAM_STOC_DEBUG_MASK"},
    {"ZQ_SPRINT_OUTPUT_FILE_DEFAULT", "ZQ_SPRINT_OUTPUT_FILE_FREE"},
    {"ZQ_IPARAM_SPLEX_SCALE", "ZQ_IPARAM_LP_SCALE"},
    {"ZQ_IPARAM_SPLEX_ITRLMT", "ZQ_IPARAM_LP_ITRLMT"},
    {"ZQ_IPARAM_MIP_USE_ENUM_HEU", "ZQ_IPARAM_MIP_ENUM_HEUMODE"},
    {"ZQ_IPARAM_SOLVER_USE_CONCURRENT_OPT", "ZQ_IPARAM_SOLVER_CONCURRENT_OPTMODE"},
    {"ZQ_IPARAM_GOP_USEBNDLIM", "ZQ_IPARAM_GOP_BNDLIM_MODE"},
    {"ZQLOC_BANDB", "ZQLOC_MIP"},
    {"ZQ_IPARAM_ITRLMT", "ZQ_IPARAM_SPLEX_ITRLMT"},
    {"ZQ_IPARAM_PRICING", "ZQ_IPARAM_SPLEX_PPRICING"},
    {"ZQ_IPARAM_SCALE", "ZQ_IPARAM_SPLEX_SCALE"},
    {"ZQ_IPARAM_TIMLMT", "ZQ_IPARAM_SOLVER_TIMLMT"},
    {"ZQ_DPARAM_CUTOFFVAL", "ZQ_DPARAM_SOLVER_CUTOFFVAL"},
    {"ZQ_IPARAM_RESTART", "ZQ_IPARAM_SOLVER_RESTART"},
    {"ZQ_DPARAM_FEASTOL", "ZQ_DPARAM_SOLVER_FEASTOL"},
    {"ZQ_IPARAM_IUSOL", "ZQ_IPARAM_SOLVER_IUSOL"},
    {"ZQ_IPARAM_MIPTIMLIM", "ZQ_IPARAM_MIP_TIMLIM"},
    {"ZQ_IPARAM_MIPAOPTTIMLIM", "ZQ_IPARAM_MIP_AOPTTIMLIM"},
    {"ZQ_IPARAM_MIPPRELEVEL", "ZQ_IPARAM_MIP_PRELEVEL"},
    {"ZQ_IPARAM_MIPNODESELRULE", "ZQ_IPARAM_MIP_NODESELRULE"},
    {"ZQ_DPARAM_MIPINTTOL", "ZQ_DPARAM_MIP_INTTOL"},
    {"ZQ_DPARAM_MIPRELINTTOL", "ZQ_DPARAM_MIP_RELINTTOL"},
    {"ZQ_DPARAM_MIP_OPTTOL", "ZQ_DPARAM_MIP_RELOPTTOL"},
    {"ZQ_DPARAM_MIPOPTTOL", "ZQ_DPARAM_MIP_OPTTOL"},
    {"ZQ_DPARAM_MIPPEROPTTOL", "ZQ_DPARAM_MIP_PEROPTTOL"},
    {"ZQ_IPARAM_MIPMAXCUTPASS", "ZQ_IPARAM_MIP_MAXCUTPASS_TOP"},
    {"ZQ_DPARAM_MIPADDCUTPER", "ZQ_DPARAM_MIP_ADDCUTPER"},
    {"ZQ_IPARAM_MIPCUTLEVEL", "ZQ_IPARAM_MIP_CUTLEVEL_TOP"},
    {"ZQ_IPARAM_MIPHEULEVEL", "ZQ_IPARAM_MIP_HEULEVEL"},
    {"ZQ_IPARAM_MIPPRINTLEVEL", "ZQ_IPARAM_MIP_PRINTLEVEL"},
    {"ZQ_IPARAM_MIPPREPRINTLEVEL", "ZQ_IPARAM_MIP_PREPRINTLEVEL"},
    {"ZQ_DPARAM_MIPCUTOFFOBJ", "ZQ_DPARAM_MIP_CUTOFFOBJ"},
    {"ZQ_IPARAM_MIPSTRONGBRANCHLEVEL", "ZQ_IPARAM_MIP_STRONGBRANCHLEVEL"},
    {"ZQ_IPARAM_MIPBRANCHDIR", "ZQ_IPARAM_MIP_BRANCHDIR"},
    {"ZQ_IPARAM_MIPTOPOPT", "ZQ_IPARAM_MIP_TOPOPT"},
    {"ZQ_IPARAM_MIPREOPT", "ZQ_IPARAM_MIP_REOPT"},
    {"ZQ_IPARAM_MIPSOLVERTYPE", "ZQ_IPARAM_MIP_SOLVERTYPE"},
    {"ZQ_IPARAM_MIPKEEPINMEM", "ZQ_IPARAM_MIP_KEEPINMEM"},
    {"ZQ_DPARAM_MIP_REDCOSTFIXING_CUTOFF", "ZQ_DPARAM_MIP_REDCOSTFIX_CUTOFF"},
    {"ZQ_IPARAM_NLPPRINTLEVEL", "ZQ_IPARAM_NLP_PRINTLEVEL"},
    {"ZQ_IPARAM_LPPRINTLEVEL", "ZQ_IPARAM_LP_PRINTLEVEL"},
    {"ZQ_IPARAM_NLPSOLVER", "ZQ_IPARAM_NLP_SOLVER"},
    {"ZQ_IPARAM_MODEL_CONVEX_FLAG", "ZQ_IPARAM_NLP_CONVEX"},
    {"ZQ_IPARAM_NLP_SOLVEASLP", "ZQ_IPARAM_NLP_SOLVE_AS_LP"},
    {"ZQ_DINFO_MIPBESTBOUND", "ZQ_DINFO_MIP_BESTBOUND"},
    {"ZQ_IINFO_MIPBRANCHCOUNT", "ZQ_IINFO_MIP_BRANCHCOUNT"},
    {"ZQ_IINFO_MIPSTATUS", "ZQ_IINFO_MIP_STATUS"},
    {"ZQ_IINFO_MIPNEWIPSOL", "ZQ_IINFO_MIP_NEWIPSOL"},
    {"ZQ_IINFO_MIPLPCOUNT", "ZQ_IINFO_MIP_LPCOUNT"},
    {"ZQ_IINFO_MIPACTIVENODES", "ZQ_IINFO_MIP_ACTIVENODES"},
    {"ZQ_IINFO_MIPLTYPE", "ZQ_IINFO_MIP_LTYPE"},
    {"ZQ_IINFO_MIPAOPTTIMETOSTOP", "ZQ_IINFO_MIP_AOPTTIMETOSTOP"},
    {"ZQ_DINFO_MIPOBJ", "ZQ_DINFO_MIP_OBJ"},
    {"ZQ_IPARAM_BARRIER_PROB_TO_SOLVE", "ZQ_IPARAM_PROB_TO_SOLVE"},
    {"ZQ_IINFO_STATUS", "ZQ_IINFO_PRIMAL_STATUS"},
    {"ZQ_GOPSOLSTAT_GLOBAL_OPTIMAL", "ZQ_STATUS_OPTIMAL"},
    {"ZQ_GOPSOLSTAT_LOCAL_OPTIMAL", "ZQ_STATUS_LOCAL_OPTIMAL"},
    {"ZQ_GOPSOLSTAT_INFEASIBLE", "ZQ_STATUS_INFEASIBLE"},
    {"ZQ_GOPSOLSTAT_TOPUNBOUNDED", "ZQ_STATUS_UNBOUNDED"},
    {"ZQ_GOPSOLSTAT_FEASIBLE", "ZQ_STATUS_FEASIBLE"},
    {"ZQ_GOPSOLSTAT_UNKNOWN", "ZQ_STATUS_UNKNOWN"},
    {"ZQ_GOPSOLSTAT_NUMERICAL_ERROR", "ZQ_STATUS_NUMERICAL_ERROR"},
    {"ZQ_IIS_NORM_NONE", "ZQ_IIS_NORM_FREE"},
    {"ZQ_IPARAM_STOC_SAMPLING_METHOD", "ZQ_IPARAM_STOC_VARCONTROL_METHOD"},
    {"ZQ_DPARAM_GOP_OPTTOL", "ZQ_DPARAM_GOP_RELOPTTOL"},
};

// Absolute tolerance used when a double parameter is compared with its catalogue value. It is the
// spacing of doubles just above 1, so differences of that size or less count as no change.
const double kEps = 2.220446049250313e-16;

// The cast is there because gss_getitem_by_id takes a non-const list; it does not write to it. The
// positive count selects its binary search, which relies on the catalogue being in identifier
// order. An unknown identifier gives null.
const PamItem *catalogue_row(int id) {
  return gss_getitem_by_id(const_cast<PamItem *>(env_catalogue()), env_catalogue_count(), id,
                           nullptr);
}

// Linear and case-blind, stopping at the closing row whose xxx_szid is null. The name must not be
// null; env_param_macro_id checks that before calling.
const PamItem *catalogue_by_macro(const char *name) {
  for (const PamItem *p = env_catalogue(); p->xxx_szid; p++)
    if (strcasecmp(p->xxx_szid, name) == 0) return p;
  return nullptr;
}

// Parses "MACRO [ws] = [ws] number" after leading white space; returns the
// start of the number text or null when the line is not of that form.
// The value text up to its first blank or line end, for warnings.
std::string trimmed_value(const char *text) {
  const char *e = text;
  while (*e && !std::isspace(static_cast<unsigned char>(*e))) ++e;
  return std::string(text, e);
}

// The result points into the caller's line and runs on to its end, so it is valid only while that
// buffer is unchanged. For "ZQ_A = 5 \n" and the macro "ZQ_A" it is "5 \n".
const char *assignment_value(const char *line, const char *macro) {
  while (*line == ' ' || *line == '\t') line++;
  size_t n = std::strlen(macro);
  // This compares a prefix only. A longer name is turned away by the '=' test below: "ZQ_AB = 1"
  // matches "ZQ_A" here, but the next character is 'B'.
  if (std::strncmp(line, macro, n) != 0) return nullptr;
  const char *p = line + n;
  while (*p == ' ' || *p == '\t') p++;
  if (*p != '=') return nullptr;
  p++;
  while (*p == ' ' || *p == '\t') p++;
  char *end = nullptr;
  std::strtod(p, &end);
  // strtod leaves end at p when it converts nothing. Text after a readable number is not examined
  // here, so "5x" passes; env_parse_int_value is stricter.
  if (end == p) return nullptr;  // no readable number
  return p;
}

// The number must reach the end of the text, apart from trailing white space: "1e3 \n" is
// accepted, "1e3x" is not. Null and empty text are refused.
bool is_number_text(const char *s) {
  if (!s || !*s) return false;
  char *end = nullptr;
  std::strtod(s, &end);
  while (end && std::isspace(static_cast<unsigned char>(*end))) end++;
  return end && *end == '\0';
}

// Each header line starts with '!', which both env_read_parameter_assignments and ZQI_ReadPar
// skip, so the text can't be taken for a setting.
void write_header(FILE *fp, bool model) {
  std::string bang(79, '!');
  std::fprintf(fp, "%s\n!\n", bang.c_str());
  if (model)
    std::fprintf(fp, "! This is the parameter file for use with TARVO API %d. Each line contains\n",
                 1400);
  else
    std::fprintf(fp, "! This is the parameter file for use with TARVO API. Each line contains\n");
  std::fprintf(fp,
               "! a parameter setting, where by default, all values are commented out with <!>\n"
               "! character. To enable a particular parameter setting, simply remove the <!>\n"
               "! character in front of it.\n"
               "!\n"
               "! You can use ZQreadModelParameter() and/or ZQreadEnvParameter() functions\n"
               "! to read parameter settings into your application.\n"
               "!\n"
               "! <runtarvo.exe> driver program reads <tarvo.par> file.\n"
               "!\n"
               "%s\n",
               bang.c_str());
}

// Writes the help text as comment lines. Every line needs its own '!', otherwise the rest of a
// multi-line text would stand in the file as ordinary input for the readers.
void write_description(FILE *fp, const char *help) {
  if (!help) return;
  const char *p = help;
  while (*p) {
    const char *nl = std::strchr(p, '\n');
    size_t len = nl ? static_cast<size_t>(nl - p) : std::strlen(p);
    // The piece is not zero-terminated, so its length is passed as the precision. Empty lines of
    // the help text are dropped.
    if (len > 0) std::fprintf(fp, "!%.*s\n", static_cast<int>(len), p);
    p += len;
    if (*p == '\n') p++;
  }
}

}  // namespace

namespace {
// A comparator local to this file keeps the map's code out of the library's
// exported symbols.
struct NameLess {
  bool operator()(const std::string &a, const std::string &b) const { return a < b; }
};
}  // namespace

// Values of the first assignments found in a parameter file.
struct EnvParFileValues {
  // Keyed by the macro name as spelled in the file. The value is the rest of the line from the
  // number on, including blanks and the line end, so users must parse or trim it.
  std::map<std::string, std::string, NameLess> first;
};

// "run/a.par" gives "run/a.param.csv", and "run.d/a" gives "run.d/a.param.csv". A null path is
// treated as empty text.
std::string env_param_companion_path(const char *path) {
  std::string p = path ? path : "";
  size_t slash = p.find_last_of("/\\");
  size_t dot = p.find_last_of('.');
  // A dot counts as the start of an extension only when it comes after the last separator. Without
  // this test "run.d/a" would be cut down to "run".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.erase(dot);
  return p + ".param.csv";
}

// On success the caller owns *out and releases it with env_parfile_free. On any failure *out is
// null and nothing is left to free. Names are not checked against the catalogue here.
int env_read_parameter_assignments(const char *path, EnvParFileValues **out) {
  *out = nullptr;
  if (int rc = input_check_text_file(path)) return rc;
  FILE *fp = std::fopen(path, "r");
  if (!fp) return ZQERR_CANNOT_OPEN_FILE;
  auto *v = new (std::nothrow) EnvParFileValues();
  if (!v) {
    std::fclose(fp);
    return ZQERR_OUT_OF_MEMORY;
  }
  char line[256];
  try {
    while (std::fgets(line, sizeof line, fp)) {
      const char *p = line;
      while (*p == ' ' || *p == '\t') p++;
      // The cast to unsigned char matters: isalpha is undefined for negative values, which a plain
      // char can hold for non-ASCII bytes.
      if (*p == '!' || !std::isalpha(static_cast<unsigned char>(*p))) continue;
      const char *q = p;
      while (*q && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) q++;
      std::string name(p, q);
      // The name was cut from p itself, so the prefix test always succeeds; the call is made for
      // its check that '=' and a readable number follow.
      const char *val = assignment_value(p, name.c_str());
      if (!val) continue;
      // emplace leaves an existing entry alone. With "ZQ_A = 1" followed by "ZQ_A = 2" the stored
      // text is the one starting with 1.
      v->first.emplace(name, std::string(val));  // the first assignment counts
    }
  } catch (const std::bad_alloc &) {
    std::fclose(fp);
    delete v;
    return ZQERR_OUT_OF_MEMORY;
  }
  std::fclose(fp);
  *out = v;
  return 0;
}

// Reads the text as a double first, so integers in other notations work: "1e3" gives 1000 and
// "2.0" gives 2. When the text is refused, *value keeps its old content.
bool env_parse_int_value(const char *text, int *value) {
  if (!text) return false;
  char *end = nullptr;
  const double v = std::strtod(text, &end);
  // The number must be followed by white space or the end of the text. "12x" is refused, while in
  // "12 x" the part after the blank is ignored.
  if (end == text || (*end && !std::isspace(static_cast<unsigned char>(*end)))) return false;
  // The range is tested before the cast, because converting a double outside the int range is
  // undefined. Infinity and NaN are refused by isfinite.
  if (!std::isfinite(v) || v != std::trunc(v) || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

// The match is case-sensitive, unlike the catalogue lookups. The returned text belongs to v and is
// gone after env_parfile_free.
const char *env_parfile_value(const EnvParFileValues *v, const char *macro) {
  if (!v || !macro) return nullptr;
  auto it = v->first.find(macro);
  return it == v->first.end() ? nullptr : it->second.c_str();
}

void env_parfile_free(EnvParFileValues *v) { delete v; }

// The whole file is read on each call; for many lookups, read it once with
// env_read_parameter_assignments. -1 also covers a value that is not an int, and -2 covers every
// reading error, including lack of memory. *value changes only when 1 is returned.
int load_int_keystring(const char *path, int *value, const char *macro) {
  EnvParFileValues *v = nullptr;
  if (env_read_parameter_assignments(path, &v) != 0) return -2;
  const char *t = env_parfile_value(v, macro);
  int rc = -1;
  if (t && env_parse_int_value(t, value)) rc = 1;
  env_parfile_free(v);
  return rc;
}

int load_double_keystring(const char *path, double *value, const char *macro) {
  EnvParFileValues *v = nullptr;
  if (env_read_parameter_assignments(path, &v) != 0) return -2;
  const char *t = env_parfile_value(v, macro);
  int rc = -1;
  // Unlike the int form, this takes the leading number and ignores whatever follows it.
  if (t && std::sscanf(t, "%le", value) == 1) rc = 1;
  env_parfile_free(v);
  return rc;
}

// Walks the catalogue once and fills two files: the parameter file with help texts and settings,
// and the companion with one line of names and one of values.
static int ZQwriteEnvParameter_impl(ZQenv *pEnv, const char *pszFname) {
  if (!pEnv || !pszFname) return ZQERR_ILLEGAL_NULL_POINTER;
  FILE *fp = std::fopen(pszFname, "w");
  if (!fp) return env_log_error(pEnv, ZQERR_CANNOT_OPEN_FILE);
  std::string csvPath = env_param_companion_path(pszFname);
  FILE *csv = std::fopen(csvPath.c_str(), "w");
  if (!csv) {
    std::fclose(fp);
    return env_log_error(pEnv, ZQERR_CANNOT_OPEN_FILE);
  }
  write_header(fp, false);
  std::string names, values;
  char buf[64];
  for (const PamItem *row = env_catalogue(); row->xxx_szid; row++) {
    int id = row->xxx_id;
    if (id >= 990 && id <= 999) continue;
    bool active;
    if (row->xxx_type == ENV_INT_TYPE) {
      int v;
      // A parameter that can't be read is skipped before either companion list gets an entry, so
      // names and values stay in step column by column.
      if (env_get_int_param(pEnv, id, &v) != 0) continue;
      // The comparison is with xxx_val, the starting value, not xxx_dfl. A changed value is
      // written without '!', so reading the file back applies it; an unchanged one stays commented
      // out.
      active = v != static_cast<int>(row->xxx_val);
      std::snprintf(buf, sizeof buf, "%d", v);
      write_description(fp, row->xxx_help);
      std::fprintf(fp, "%s%-42s = %d\n\n\n", active ? "" : "!", row->xxx_szid, v);
      values += std::string(buf) + ",";
    } else {
      double v;
      // This value is taken straight from the environment's field and not through
      // env_get_dou_param, so the skip on a failed read does not apply to it.
      if (id == ZQ_DPARAM_MIP_CUTOFFOBJ)
        v = pEnv->bandbPam->mip_cutoffobj;
      else if (env_get_dou_param(pEnv, id, &v) != 0)
        continue;
      // A starting value of 1e-6 now set to 1e-5 differs by 9e-6 and is written active. Values of
      // magnitude 1e30 or more stay commented out even when they were changed.
      active = std::fabs(v - row->xxx_val) > kEps && std::fabs(v) < 1e30;
      std::snprintf(buf, sizeof buf, "%g", v);
      write_description(fp, row->xxx_help);
      std::fprintf(fp, "%s%-42s = %g\n\n\n", active ? "" : "!", row->xxx_szid, v);
      values += std::string(buf) + ",";
    }
    names += std::string(row->xxx_szid) + ",";
  }
  // Both lines end in a comma, for example "A,B," above "1,2,".
  std::fprintf(csv, "%s\n%s\n", names.c_str(), values.c_str());
  std::fclose(csv);
  std::fclose(fp);
  env_log_host(pEnv, "\nWritten env parameters to %s", pszFname);
  return 0;
}

// Goes through the catalogue and looks each name up in the file's assignments. Settings are
// therefore applied in catalogue order, not file order, and names the catalogue lacks are passed
// over without a message.
static int ZQreadEnvParameter_impl(ZQenv *pEnv, const char *pszFname) {
  if (!pEnv || !pszFname) return ZQERR_ILLEGAL_NULL_POINTER;
  env_log_host(pEnv, "\nReading environment parameters from %s\n", pszFname);
  EnvParFileValues *vals = nullptr;
  if (int rc = env_read_parameter_assignments(pszFname, &vals)) return env_log_error(pEnv, rc);
  // The first setting that fails decides the result; the reading goes on.
  int result = 0;
  bool logged = false;
  char msg[512];
  for (const PamItem *row = env_catalogue(); row->xxx_szid; row++) {
    const char *text = env_parfile_value(vals, row->xxx_szid);
    if (!text) continue;
    int rc;
    if (row->xxx_type == ENV_INT_TYPE) {
      int v = 0;
      const bool whole = env_parse_int_value(text, &v);
      // Text that is not a valid int never reaches the setter; it is reported with the same code
      // as a value out of range.
      rc = whole ? ZQsetEnvIntParameter(pEnv, row->xxx_id, v) : ZQERR_PARAMETER_OUT_OF_RANGE;
      if (rc) {
        ZQgetErrorMessage(pEnv, rc, msg);
        env_log_host(pEnv, "*** Warning: Env failed to set %s to %s\n%s", row->xxx_szid,
                     trimmed_value(text).c_str(), msg);
      }
      // With a short description present, the outcome is logged too: the error code, or the value
      // read back from the environment, which shows what it now holds and not what the file said.
      if (row->xxx_name && row->xxx_id != ZQ_DPARAM_MIP_CUTOFFOBJ) {
        int back = 0;
        if (rc)
          env_log_host(pEnv, "\n%s: error=%u", row->xxx_name, static_cast<unsigned>(rc));
        else if (env_get_int_param(pEnv, row->xxx_id, &back) == 0)
          env_log_host(pEnv, "\n%s: %d", row->xxx_name, back);
        logged = true;
      }
    } else {
      double v = 0;
      // The reader stored this text only after strtod found a number at its start, so there is one
      // to scan here.
      std::sscanf(text, "%le", &v);
      rc = ZQsetEnvDouParameter(pEnv, row->xxx_id, v);
      if (rc) {
        ZQgetErrorMessage(pEnv, rc, msg);
        env_log_host(pEnv, "*** Warning: Env failed to set %s to %g\n%s", row->xxx_szid, v, msg);
      }
      if (row->xxx_name && row->xxx_id != ZQ_DPARAM_MIP_CUTOFFOBJ) {
        double back = 0;
        if (rc)
          env_log_host(pEnv, "\n%s: error=%u", row->xxx_name, static_cast<unsigned>(rc));
        else if (env_get_dou_param(pEnv, row->xxx_id, &back) == 0)
          env_log_host(pEnv, "\n%s: %2.1e", row->xxx_name, back);
        logged = true;
      }
    }
    if (rc && !result) result = rc;
  }
  // The text pointers used in the loop point into vals, so it can be released only now.
  env_parfile_free(vals);
  if (logged) env_log_host(pEnv, "\n\n");
  return result;
}

// Writes one table entry per catalogue row, in catalogue order, up to the environment's
// nParamsCheck or the closing row, whichever comes first.
extern "C" ZQ_API int ZQwriteParameterAsciiDoc(ZQenv *pEnv, const char *pszFileName) {
  if (!pEnv || !pszFileName) return ZQERR_ILLEGAL_NULL_POINTER;
  FILE *fp = std::fopen(pszFileName, "w");
  if (!fp) return env_log_error(pEnv, ZQERR_CANNOT_OPEN_FILE);
  // AsciiDoc fills the rows of a three-column table cell by cell, and each '|' opens a cell. That
  // is why name, availability and description may stand on separate lines.
  std::fprintf(fp,
               "[cols=\"3*\", options=\"header\"] \n|===\n|Name |Available for| Description \n");
  const PamItem *cat = env_catalogue();
  for (int i = 0; i < pEnv->nParamsCheck && cat[i].xxx_szid; i++) {
    const PamItem &r = cat[i];
    std::fprintf(fp, "|%s\n", r.xxx_szid);
    bool e = r.xxx_class & ENV_PARCLASS_ENV, m = r.xxx_class & ENV_PARCLASS_MODEL;
    if (e || m)
      std::fprintf(fp, "|%s\n", e && m ? "Environment,Model" : (e ? "Environment" : "Model"));
    std::fprintf(fp, "|\n");
    const char *p = r.xxx_help ? r.xxx_help : "";
    // Help lines are copied as they are, empty ones included, whereas write_description drops
    // those.
    while (*p) {
      const char *nl = std::strchr(p, '\n');
      size_t len = nl ? static_cast<size_t>(nl - p) : std::strlen(p);
      std::fprintf(fp, "%.*s\n", static_cast<int>(len), p);
      p += len;
      if (*p == '\n') p++;
    }
    std::fprintf(fp, "\n");
  }
  std::fprintf(fp, "|===\n");
  std::fclose(fp);
  env_log_host(pEnv, "\nWritten parameters to %s in asciidoc format", pszFileName);
  return 0;
}

// The environment is not consulted, so null is accepted for it. The text belongs to the catalogue,
// which lives until the process ends; the caller must not free it. Unknown identifiers and empty
// texts both give null.
extern "C" ZQ_API const char *ZQgetParamMacroNamePtr(ZQenv *pEnv, int nParam) {
  (void)pEnv;
  const PamItem *r = catalogue_row(nParam);
  return r && r->xxx_szid && *r->xxx_szid ? r->xxx_szid : nullptr;
}

extern "C" ZQ_API const char *ZQgetParamLongDescPtr(ZQenv *pEnv, int nParam) {
  (void)pEnv;
  const PamItem *r = catalogue_row(nParam);
  return r && r->xxx_help && *r->xxx_help ? r->xxx_help : nullptr;
}

// Reads the environment's own descriptor list, not the shared catalogue, and so needs an
// environment. An empty description comes back as empty text, not as null.
extern "C" ZQ_API const char *ZQgetParamShortDescPtr(ZQenv *pEnv, int nParam) {
  if (!pEnv) return nullptr;
  return ZQI_GetNamePar(pEnv->AllPamItems, static_cast<int>(pEnv->nPamItems), nParam);
}

// The copying forms: an identifier the catalogue does not hold is 2074; a
// known parameter without the text leaves the buffer untouched and gives 0.
extern "C" ZQ_API int ZQgetParamMacroName(ZQenv *pEnv, int nParam, char *szParam) {
  if (!pEnv || !szParam) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!catalogue_row(nParam)) return env_log_error(pEnv, ZQERR_INVALID_PARAMETER_ID);
  // No buffer size is passed, so the caller must provide room for the whole text and its zero
  // byte.
  if (const char *s = ZQgetParamMacroNamePtr(pEnv, nParam)) std::strcpy(szParam, s);
  return 0;
}

extern "C" ZQ_API int ZQgetParamLongDesc(ZQenv *pEnv, int nParam, char *szDesc) {
  if (!pEnv || !szDesc) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!catalogue_row(nParam)) return env_log_error(pEnv, ZQERR_INVALID_PARAMETER_ID);
  if (const char *s = ZQgetParamLongDescPtr(pEnv, nParam)) std::strcpy(szDesc, s);
  return 0;
}

extern "C" ZQ_API int ZQgetParamShortDesc(ZQenv *pEnv, int nParam, char *szDesc) {
  if (!pEnv || !szDesc) return ZQERR_ILLEGAL_NULL_POINTER;
  // The identifier is checked against the catalogue, but the text then comes from the
  // environment's list.
  if (!catalogue_row(nParam)) return env_log_error(pEnv, ZQERR_INVALID_PARAMETER_ID);
  if (const char *s = ZQgetParamShortDescPtr(pEnv, nParam)) std::strcpy(szDesc, s);
  return 0;
}

// Case-blind lookup that writes both outputs on success and neither on failure.
int env_param_macro_id(const char *szParam, int *pnParamType, int *pnParam) {
  if (!szParam || !pnParamType || !pnParam) return ZQERR_ILLEGAL_NULL_POINTER;
  const PamItem *r = catalogue_by_macro(szParam);
  if (!r) {
    // The renames are tried only after the catalogue itself has failed, so a name the catalogue
    // still holds is never redirected, even if it also appears in the table's left column.
    for (const auto &pair : kRenames)
      if (strcasecmp(pair[0], szParam) == 0) {
        r = catalogue_by_macro(pair[1]);
        break;
      }
  }
  if (!r || !*r->xxx_szid) return ZQERR_INVALID_PARAMETER_ID;
  *pnParamType = r->xxx_type;
  *pnParam = r->xxx_id;
  return 0;
}

// Adds only the check of the environment; an unknown name is returned as a code without being
// logged, unlike in the copying forms above.
extern "C" ZQ_API int ZQgetParamMacroID(ZQenv *pEnv, const char *szParam, int *pnParamType,
                                        int *pnParam) {
  if (!pEnv) return ZQERR_ILLEGAL_NULL_POINTER;
  return env_param_macro_id(szParam, pnParamType, pnParam);
}

// Without an environment the answer is 0 and not an error code, since a caller would take a code
// for a count.
extern "C" ZQ_API int ZQgetParamCount(ZQenv *pEnv, int nFlag) {
  if (!pEnv) return 0;
  return nFlag ? pEnv->nParamsCheck : pEnv->nParams;
}

// Finds the next catalogue row at or after *pnStart, by identifier if the key begins with a
// positive number, otherwise by part of the macro name.
extern "C" ZQ_API int ZQsearchParamHasKeyword(ZQenv *pEnv, const char *szKey, int *pnStart,
                                              int *pnParam) {
  if (!pEnv || !szKey) return ZQERR_ILLEGAL_NULL_POINTER;
  int start = (pnStart && *pnStart > 0) ? *pnStart : 0;
  // The function returns 0 even when nothing matches, so this -1 is how a caller recognises a
  // miss.
  if (pnParam) *pnParam = -1;
  const PamItem *cat = env_catalogue();
  int n = env_catalogue_count();
  int found = -1;
  // atoi gives 0 for text that does not start with a number, which selects the name search. "12"
  // looks for identifier 12, "MIP" for names containing it.
  int numeric = std::atoi(szKey);
  if (numeric > 0) {
    if (start >= pEnv->nParams) return ZQERR_INDEX_OUT_OF_RANGE;
    for (int i = start; i < n && found < 0; i++)
      if (cat[i].xxx_id == numeric) found = i;
  } else {
    // strstr is case-sensitive, unlike the whole-name lookups.
    for (int i = start; i < n && found < 0; i++)
      if (std::strstr(cat[i].xxx_szid, szKey)) found = i;
  }
  if (found >= 0) {
    if (pnParam) *pnParam = cat[found].xxx_id;
    // This is the row of the match itself. To find the next one the caller must pass this value
    // plus 1, or the same row is found again. After a miss the start is set to the row count.
    if (pnStart) *pnStart = found;
  } else if (pnStart) {
    *pnStart = n;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Descriptor-list lines "MACRO = value".

int ZQI_ReadPar(PamItem *list, FILE *fp) {
  if (!list || !fp) return ZQERR_ILLEGAL_NULL_POINTER;
  // The stream is read from its beginning whatever its position, and is rewound again at the end.
  std::rewind(fp);
  char line[256];
  while (std::fgets(line, sizeof line, fp)) {
    char *p = line;
    while (std::isspace(static_cast<unsigned char>(*p))) p++;
    if (!*p || *p == '!') continue;
    char *save = nullptr;
    // '=' is just another separator here, so "ZQ_A 5" reads the same as "ZQ_A = 5", and anything
    // after the second word is ignored.
    char *key = strtok_r(p, "= \t\r\n", &save);
    char *val = key ? strtok_r(nullptr, "= \t\r\n", &save) : nullptr;
    if (!key || !val) continue;
    PamItem *it = nullptr;
    // Names match without regard to case, and the first matching descriptor is taken. Each line is
    // stored as it is met, so of repeated settings the last accepted one stays, the opposite of
    // env_read_parameter_assignments.
    for (PamItem *q = list; q->xxx_szid && !it; q++)
      if (strcasecmp(q->xxx_szid, key) == 0) it = q;
    if (!it) continue;
    double v = std::atof(val);
    if (it->xxx_type == ENV_INT_TYPE) {
      int iv = 0;
      if (!env_parse_int_value(val, &iv)) {
        std::printf("\n***Warning: '%s = %s' is not an integer", it->xxx_szid, val);
      } else if ((iv >= it->xxx_min && iv <= it->xxx_max) || iv == it->xxx_dfl) {
        // Stored by the width of the live field: an int into an int field,
        // converted to a double for a double field.
        env_item_store(it, iv);
      } else {
        std::printf("\n***Warning: '%s = %d' out of range (%d,%d)", it->xxx_szid, iv,
                    static_cast<int>(it->xxx_min), static_cast<int>(it->xxx_max));
      }
    } else {
      // The default is accepted even outside the range, as for integers: with a range of 0 to 10
      // and a default of -1, -1 is stored and -2 is refused.
      if (!std::isnan(v) && ((v >= it->xxx_min && v <= it->xxx_max) || v == it->xxx_dfl)) {
        env_item_store(it, v);
      } else {
        std::printf("\n***Warning: '%s = %g' out of range (%g,%g)", it->xxx_szid, v, it->xxx_min,
                    it->xxx_max);
      }
    }
  }
  std::rewind(fp);
  // Refused settings are printed but do not change the result; 0 means the stream was read, not
  // that each line was applied.
  return 0;
}

// A null list is detected by ZQI_ReadPar once the file is open; the file is closed on that path
// too.
int ZQI_ReadParFile(PamItem *list, const char *path) {
  if (!path) return ZQERR_ILLEGAL_NULL_POINTER;
  FILE *fp = std::fopen(path, "r");
  if (!fp) return ZQERR_CANNOT_OPEN_FILE;
  int rc = ZQI_ReadPar(list, fp);
  std::fclose(fp);
  return rc;
}

bool env_is_number_text(const char *s) { return is_number_text(s); }

// The strings built on the way may throw bad_alloc, which must not leave a function with C
// linkage; it becomes an error code here.
extern "C" ZQ_API int ZQwriteEnvParameter(ZQenv *pEnv, const char *pszFname) {
  try {
    return ZQwriteEnvParameter_impl(pEnv, pszFname);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

// Same guard as for writing; here the strings made for the warnings can throw.
extern "C" ZQ_API int ZQreadEnvParameter(ZQenv *pEnv, const char *pszFname) {
  try {
    return ZQreadEnvParameter_impl(pEnv, pszFname);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
