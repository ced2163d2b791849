// Names of the instruction-list opcodes as text formats and displays write
// them. Lookup by code indexes a table of the 190 codes 1001-1190 (three
// unnamed slots hold the empty text); lookup by name is an exact,
// case-sensitive search of a sorted copy. EP_PUSH_SVAR is a second accepted
// name of 1092, which is always written EP_PUSH_SPAR.
#include "io/opcode_names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int kFirst = 1001;
constexpr int kLast = 1190;

// Name by code - 1001, as written here; only the compiler reads this list.
constexpr std::array<const char *, kLast - kFirst + 1> kNameList = {
    "EP_PLUS", "EP_MINUS", "EP_MULTIPLY", "EP_DIVIDE", "EP_POWER", "EP_EQUAL", "EP_NOT_EQUAL",
    "EP_LTOREQ", "EP_GTOREQ", "EP_LTHAN", "EP_GTHAN", "EP_AND", "EP_OR", "EP_NOT", "EP_PERCENT",
    "EP_POSATE", "EP_NEGATE", "EP_ABS", "EP_SQRT", "EP_LOG", "EP_LN", "EP_PI", "EP_SIN", "EP_COS",
    "EP_TAN", "EP_ATAN2", "EP_ATAN", "EP_ASIN", "EP_ACOS", "EP_EXP", "EP_MOD", "EP_FALSE",
    "EP_TRUE", "EP_IF", "EP_PSN", "EP_PSL", "EP_LGM", "EP_SIGN", "EP_FLOOR", "EP_FPA", "EP_FPL",
    "EP_PEL", "EP_PEB", "EP_PPS", "EP_PPL", "EP_PTD", "EP_PCX", "EP_WRAP", "EP_PBNO", "EP_PFS",
    "EP_PFD", "EP_PHG", "EP_RAND", "EP_USER", "EP_SUM", "EP_AVG", "EP_MIN", "EP_MAX", "EP_NPV",
    "EP_VAND", "EP_VOR", "EP_PUSH_NUM", "EP_PUSH_VAR", "EP_NORMDENS", "EP_NORMINV", "EP_TRIAINV",
    "EP_EXPOINV", "EP_UNIFINV", "EP_MULTINV", "EP_USRCOD", "EP_SUMPROD", "EP_SUMIF", "EP_VLOOKUP",
    "EP_VPUSH_NUM", "EP_VPUSH_VAR", "EP_VMULT", "EP_SQR", "EP_SINH", "EP_COSH", "EP_TANH",
    "EP_ASINH", "EP_ACOSH", "EP_ATANH", "EP_LOGB", "EP_LOGX", "EP_LNX", "EP_TRUNC", "EP_NORMSINV",
    "EP_INT", "EP_PUSH_STR", "EP_VPUSH_STR", "EP_PUSH_SPAR", "EP_NORMPDF", "EP_NORMCDF", "EP_LSQ",
    "", "", "EP_XEXPNAX", "", "EP_PBT", "EP_PBTINV", "EP_PBNINV", "EP_PCC", "EP_PCCINV",
    "EP_PCXINV", "EP_EXPN", "EP_PFDINV", "EP_PGA", "EP_PGAINV", "EP_PGE", "EP_PGEINV", "EP_PGU",
    "EP_PGUINV", "EP_PHGINV", "EP_PLA", "EP_PLAINV", "EP_PLG", "EP_PLGINV", "EP_LGT", "EP_LGTINV",
    "EP_LGNM", "EP_LGNMINV", "EP_NGBN", "EP_NGBNINV", "EP_NRM", "EP_PPT", "EP_PPTINV", "EP_PPSINV",
    "EP_PTDINV", "EP_TRIAN", "EP_UNIFM", "EP_PWB", "EP_PWBINV", "EP_NRMINV", "EP_TRIANINV",
    "EP_EXPNINV", "EP_UNIFMINV", "EP_MLTNMINV", "EP_BTDENS", "EP_BNDENS", "EP_CCDENS", "EP_CXDENS",
    "EP_EXPDENS", "EP_FDENS", "EP_GADENS", "EP_GEDENS", "EP_GUDENS", "EP_HGDENS", "EP_LADENS",
    "EP_LGDENS", "EP_LGTDENS", "EP_LGNMDENS", "EP_NGBNDENS", "EP_NRMDENS", "EP_PTDENS", "EP_PSDENS",
    "EP_TDENS", "EP_TRIADENS", "EP_UNIFDENS", "EP_WBDENS", "EP_RADIANS", "EP_DEGREES", "EP_ROUND",
    "EP_ROUNDUP", "EP_ROUNDDOWN", "EP_ERF", "EP_PBN", "EP_PBB", "EP_PBBINV", "EP_BBDENS", "EP_PSS",
    "EP_SSDENS", "EP_SSINV", "EP_POSD", "EP_SETS", "EP_CARD", "EP_STDEV", "EP_LMTD", "EP_RLMTD",
    "EP_LOGIT", "EP_ALLDIFF", "EP_SIGNPOWER", "EP_QUADPROD", "EP_ATAN2R", "EP_XPOWDIVAB",
    "EP_LOGABEXPX", "EP_LOGSUMEXP", "EP_LOGSUMAEXP", "EP_EXPMODIV", "EP_POWERUTILITY",
};

constexpr size_t kPoolSize = [] {
  size_t n = 0;
  for (const char *name : kNameList) n += std::char_traits<char>::length(name) + 1;
  return n;
}();

// The names laid out when the library is compiled: one block of texts and the
// offset of each code's name in it. A table of text pointers would be fixed up
// by the loader at every load of the library.
struct NameTable {
  std::array<char, kPoolSize> pool;                       // the names, each ended by a zero byte
  std::array<unsigned short, kLast - kFirst + 1> offset;  // offset of the name of code - 1001
};

constexpr NameTable kNameTable = [] {
  NameTable t{};
  size_t used = 0;
  for (size_t k = 0; k < t.offset.size(); ++k) {
    t.offset[k] = static_cast<unsigned short>(used);
    for (size_t i = 0; kNameList[k][i]; ++i) t.pool[used + i] = kNameList[k][i];
    used += std::char_traits<char>::length(kNameList[k]) + 1;
  }
  return t;
}();

// Name of a code in 1001-1190 (the empty text for the unnamed slots).
const char *name_of(int code) {
  return kNameTable.pool.data() + kNameTable.offset[static_cast<size_t>(code - kFirst)];
}

struct NameCode {
  std::string_view name;  // the accepted name
  int code;               // its opcode
};

// Every accepted name, sorted by name for the binary search.
std::array<NameCode, 188> build_sorted() {
  std::array<NameCode, 188> out{};
  size_t n = 0;
  for (int c = kFirst; c <= kLast; ++c)
    if (name_of(c)[0] != '\0') out[n++] = {name_of(c), c};
  out[n++] = {"EP_PUSH_SVAR", EP_PUSH_SPAR};
  std::sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n),
            [](const NameCode &a, const NameCode &b) { return a.name < b.name; });
  return out;
}

const std::array<NameCode, 188> &sorted_names() {
  static const std::array<NameCode, 188> table = build_sorted();
  return table;
}

}  // namespace

int str2code(const char *name) {
  if (!name) return -1;
  const std::string_view key(name);
  const auto &table = sorted_names();
  const auto it = std::lower_bound(table.begin(), table.end(), key,
                                   [](const NameCode &e, std::string_view k) { return e.name < k; });
  return it != table.end() && it->name == key ? it->code : -1;
}

void code2str(int code, char *buffer) {
  if (!buffer) return;
  const char *name = code >= kFirst && code <= kLast ? name_of(code) : "";
  std::strncpy(buffer, name, kOpcodeNameSize - 1);
  buffer[kOpcodeNameSize - 1] = '\0';
}
