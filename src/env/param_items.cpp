// The parameter catalogue and the operations on descriptor lists: copy,
// lookups, typed get and set with class, type and range checks, binding to
// live fields, and the tunable-parameter listing.
#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "env/env.h"
#include "env/param_items.h"

namespace {

// The catalogue as written, in identifier order, ended by a row of zeros.
// Only the compiler reads it: a table of pointers to the texts would need a
// fix-up of every pointer at each load of the library (writing some eleven
// pages of every process, used or not), so what the library holds is the
// packed form below.
constexpr PamItem kSource[] = {
#include "env/param_catalogue.inc"
    {0, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, nullptr, 0}};
constexpr int kCatalogueRows = static_cast<int>(sizeof(kSource) / sizeof(kSource[0])) - 1;

// Bytes of all the texts of the catalogue, each ended by a zero byte.
constexpr size_t kTextBytes = [] {
  size_t total = 0;
  for (int i = 0; i < kCatalogueRows; i++)
    total += std::char_traits<char>::length(kSource[i].xxx_szid) + std::char_traits<char>::length(kSource[i].xxx_name) +
             std::char_traits<char>::length(kSource[i].xxx_help) + 3;
  return total;
}();

// A catalogue row without pointers: its texts are offsets into one block.
struct PackedRow {
  // Identity
  int id;             // identifier
  unsigned szid;      // offset of the macro name
  unsigned name;      // offset of the short description
  unsigned help;      // offset of the long description
  // Kind and range
  int type;           // 4 integer, 8 double
  int cls;            // class bits
  double min;         // smallest value
  double max;         // largest value
  double dfl;         // default
  double val;         // the descriptor's starting value
  double step;        // tuning step
};

// The read-only catalogue: its rows and the block of their texts, laid out
// when the library is compiled.
struct PackedCatalogue {
  std::array<PackedRow, kCatalogueRows> rows;  // in identifier order
  std::array<char, kTextBytes> text;           // the texts, each ended by a zero
};

constexpr PackedCatalogue kPacked = [] {
  PackedCatalogue c{};
  size_t at = 0;
  auto put = [&](const char *s) {
    const unsigned start = static_cast<unsigned>(at);
    for (size_t k = 0; s[k]; k++) c.text[at++] = s[k];
    c.text[at++] = '\0';
    return start;
  };
  for (int i = 0; i < kCatalogueRows; i++) {
    const PamItem &r = kSource[i];
    c.rows[static_cast<size_t>(i)] = {r.xxx_id,   put(r.xxx_szid), put(r.xxx_name),
                                      put(r.xxx_help), r.xxx_type, r.xxx_class,
                                      r.xxx_min,  r.xxx_max,       r.xxx_dfl,
                                      r.xxx_val,  r.xxx_step};
  }
  return c;
}();

// Rows before the first one with identifier 0 (a second count of the
// catalogue, checked against the first at each environment's creation).
constexpr int kIdentifiedRows = [] {
  int n = 0;
  while (kSource[n].xxx_id != 0) n++;
  return n;
}();

// Sum over the rows of the macro name's length, at least 12 each.
constexpr int kNameWidthTotal = [] {
  int w = 0;
  for (int i = 0; i < kCatalogueRows; i++)
    w += std::max<int>(12, static_cast<int>(std::char_traits<char>::length(kSource[i].xxx_szid)));
  return w;
}();

// One descriptor of the packed catalogue, unbound.
void unpack_row(const PackedRow &r, PamItem *out) {
  const char *text = kPacked.text.data();
  out->xxx_pos = 0;
  out->xxx_id = r.id;
  out->xxx_szid = text + r.szid;
  out->xxx_name = text + r.name;
  out->xxx_help = text + r.help;
  out->xxx_type = r.type;
  out->xxx_class = r.cls;
  out->xxx_min = r.min;
  out->xxx_max = r.max;
  out->xxx_dfl = r.dfl;
  out->xxx_val = r.val;
  out->xxx_step = r.step;
  out->xxx_local = nullptr;
  out->xxx_width = 0;
}

// The whole catalogue unpacked into `out` (kCatalogueRows + 1 rows, the last
// one all zeros).
void unpack_catalogue(PamItem *out) {
  for (int i = 0; i < kCatalogueRows; i++) unpack_row(kPacked.rows[static_cast<size_t>(i)], &out[i]);
  std::memset(&out[kCatalogueRows], 0, sizeof(PamItem));
}

// strcasecmp of two macro names, usable at compile time (ASCII folding, as
// the C locale folds).
constexpr int name_compare(const char *a, const char *b) {
  auto fold = [](char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : static_cast<int>(u);
  };
  for (;; ++a, ++b) {
    const int x = fold(*a), y = fold(*b);
    if (x != y || x == 0) return x - y;
  }
}

// Positions of the catalogue's rows in the case-blind order of their macro
// names, sorted when the library is compiled: every environment needs this
// order, and sorting it at each creation cost more than the rest of the
// environment's set-up together.
constexpr std::array<int, kCatalogueRows> kNameOrder = [] {
  std::array<int, kCatalogueRows> v{};
  for (int i = 0; i < kCatalogueRows; i++) v[static_cast<size_t>(i)] = i;
  std::sort(v.begin(), v.end(), [](int a, int b) {
    return name_compare(kSource[a].xxx_szid, kSource[b].xxx_szid) < 0;
  });
  return v;
}();

int list_class(const PamItem *list) { return list[0].xxx_pos; }

bool class_ok(const PamItem *list, const PamItem *it) {
  int lc = list_class(list);
  if (lc == ENV_PARCLASS_ENV) return (it->xxx_class & ENV_PARCLASS_ENV) != 0;
  if (lc == ENV_PARCLASS_MODEL) return (it->xxx_class & ENV_PARCLASS_MODEL) != 0;
  return true;
}

double read_live(const PamItem *it) {
  if (it->xxx_width == 4) return *static_cast<const int *>(it->xxx_local);
  return *static_cast<const double *>(it->xxx_local);
}

}  // namespace

// The catalogue as a descriptor list, unpacked once per process on first use
// into memory of its own (kept to the process's end). Static storage of
// that size would spread the library's other static variables over some
// eleven more pages, which every process then touches.
const PamItem *env_catalogue() {
  static const PamItem *const table = [] {
    auto *t = new PamItem[kCatalogueRows + 1];
    unpack_catalogue(t);
    return t;
  }();
  return table;
}
int env_catalogue_count() { return kCatalogueRows; }
int env_catalogue_identified_count() { return kIdentifiedRows; }
int env_catalogue_name_width() { return kNameWidthTotal; }

bool env_catalogue_row(int id, PamItem *out) {
  int lo = 0, hi = kCatalogueRows - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const PackedRow &r = kPacked.rows[static_cast<size_t>(mid)];
    if (r.id == id) {
      if (out) unpack_row(r, out);
      return true;
    }
    if (r.id < id)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return false;
}

int env_catalogue_copy(PamItem **dst) {
  if (!dst) return ZQERR_ILLEGAL_NULL_POINTER;
  auto *t = static_cast<PamItem *>(std::malloc(sizeof(PamItem) * (kCatalogueRows + 1)));
  if (!t) return ZQERR_OUT_OF_MEMORY;
  unpack_catalogue(t);
  *dst = t;
  return 0;
}
const int *env_catalogue_name_order() { return kNameOrder.data(); }

int gss_count_items(const PamItem *list) {
  if (!list) return 0;
  int n = 0;
  while (list[n].xxx_szid) n++;
  return n;
}

static int copy_rows(const PamItem *src, PamItem **dst, int mask, int *count) {
  if (!src || !dst) return ZQERR_ILLEGAL_NULL_POINTER;
  int n = 0;
  for (int i = 0; src[i].xxx_szid; i++)
    if (!mask || (src[i].xxx_class & mask)) n++;
  if (count) *count = n;
  if (mask && n == 0) return 0;
  PamItem *old = *dst;
  int oldN = old ? gss_count_items(old) : 0;
  PamItem *t = static_cast<PamItem *>(std::realloc(old, sizeof(PamItem) * (n + 1)));
  if (!t) {
    std::free(old);
    *dst = nullptr;
    return ZQERR_OUT_OF_MEMORY;
  }
  if (!mask && oldN == 0) {
    // A whole list into fresh memory, every row unbound.
    for (int k = 0; k < n; k++) {
      t[k] = src[k];
      t[k].xxx_local = nullptr;
      t[k].xxx_width = 0;
    }
    std::memset(&t[n], 0, sizeof(PamItem));
    *dst = t;
    return 0;
  }
  int k = 0;
  for (int i = 0; src[i].xxx_szid; i++) {
    if (mask && !(src[i].xxx_class & mask)) continue;
    void *keepLocal = (k < oldN) ? t[k].xxx_local : nullptr;
    int keepWidth = (k < oldN) ? t[k].xxx_width : 0;
    t[k] = src[i];
    t[k].xxx_local = keepLocal;
    t[k].xxx_width = keepWidth;
    k++;
  }
  std::memset(&t[n], 0, sizeof(PamItem));
  *dst = t;
  return 0;
}

int gss_copy_items(const PamItem *src, PamItem **dst) { return copy_rows(src, dst, 0, nullptr); }

int gss_copy_items_mask(const PamItem *src, PamItem **dst, int mask, int *count) {
  if (mask == 0) {
    if (count) *count = 0;
    return 0;
  }
  return copy_rows(src, dst, mask, count);
}

void gss_free_items(PamItem **list) {
  if (!list || !*list) return;
  for (PamItem *p = *list; p->xxx_szid; p++) {
    p->xxx_szid = p->xxx_name = p->xxx_help = nullptr;
  }
  std::free(*list);
  *list = nullptr;
}

int gss_xxx_id_cmp(const PamItem *a, const PamItem *b) {
  return a->xxx_id < b->xxx_id ? -1 : (a->xxx_id > b->xxx_id ? 1 : 0);
}

int gss_fn_comp_szid(const PamItem *a, const PamItem *b) {
  return strcasecmp(a->xxx_szid, b->xxx_szid);
}

PamItem *gss_getitem_by_id(PamItem *list, int count, int id, int *code) {
  if (!list) {
    if (code) *code = ZQERR_ILLEGAL_NULL_POINTER;
    return nullptr;
  }
  if (count > 0) {
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
      int mid = lo + (hi - lo) / 2;
      if (list[mid].xxx_id == id) {
        if (code) *code = 0;
        return &list[mid];
      }
      if (list[mid].xxx_id < id)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
  } else {
    for (PamItem *p = list; p->xxx_szid; p++)
      if (p->xxx_id == id) {
        if (code) *code = 0;
        return p;
      }
  }
  if (code) *code = ZQERR_INVALID_PARAMETER_ID;
  return nullptr;
}

PamItem *gss_bsearch(PamItem *list, int count, const int *index, const char *key) {
  if (!list || !index || !key) return nullptr;
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    PamItem *it = &list[index[mid]];
    int c = strcasecmp(key, it->xxx_szid);
    if (c == 0) return it;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return nullptr;
}

PamItem *gss_getitem_by_szid(PamItem *list, int count, const int *index, const char *key,
                             int *code) {
  if (!list || !key) {
    if (code) *code = ZQERR_ILLEGAL_NULL_POINTER;
    return nullptr;
  }
  PamItem *hit = nullptr;
  if (index && count > 0) {
    hit = gss_bsearch(list, count, index, key);
  } else {
    for (PamItem *p = list; p->xxx_szid && !hit; p++)
      if (strcasecmp(p->xxx_szid, key) == 0) hit = p;
  }
  if (code) *code = hit ? 0 : ZQERR_INVALID_PARAMETER_ID;
  return hit;
}

PamItem *gss_getitem_by_name(PamItem *list, int, const char *name, int *code) {
  if (!list || !name) {
    if (code) *code = ZQERR_ILLEGAL_NULL_POINTER;
    return nullptr;
  }
  for (PamItem *p = list; p->xxx_szid; p++)
    if (p->xxx_name && strcasecmp(p->xxx_name, name) == 0) {
      if (code) *code = 0;
      return p;
    }
  if (code) *code = ZQERR_INVALID_PARAMETER_ID;
  return nullptr;
}

PamItem *gss_getitem_by_pos(PamItem *list, int count, int pos, int *code) {
  if (!list) {
    if (code) *code = ZQERR_ILLEGAL_NULL_POINTER;
    return nullptr;
  }
  if (pos < 0 || pos >= count) {
    if (code) *code = ZQERR_INVALID_PARAMETER_ID;
    return nullptr;
  }
  if (code) *code = 0;
  return &list[pos];
}

void gss_sort_items_by_szid(PamItem *list, int count) {
  if (!list || count <= 0) return;
  std::qsort(list, count, sizeof(PamItem), [](const void *a, const void *b) {
    return gss_fn_comp_szid(static_cast<const PamItem *>(a), static_cast<const PamItem *>(b));
  });
  for (int i = 0; i < count; i++) list[i].xxx_pos = i;
}

int ZQI_GetIntPar(PamItem *list, int count, int id, int *value) {
  if (!list || !value) return ZQERR_ILLEGAL_NULL_POINTER;
  PamItem *it = gss_getitem_by_id(list, count, id, nullptr);
  if (!it || !class_ok(list, it)) return ZQERR_INFO_NOT_AVAILABLE;
  double v = it->xxx_local ? read_live(it) : it->xxx_val;
  *value = static_cast<int>(v);
  return 0;
}

int ZQI_GetDouPar(PamItem *list, int count, int id, double *value) {
  if (!list || !value) return ZQERR_ILLEGAL_NULL_POINTER;
  PamItem *it = gss_getitem_by_id(list, count, id, nullptr);
  if (!it || !class_ok(list, it)) return ZQERR_INFO_NOT_AVAILABLE;
  *value = it->xxx_local ? read_live(it) : it->xxx_val;
  return 0;
}

static int set_item(PamItem *list, int count, int id, double v, int type) {
  if (!list) return ZQERR_ILLEGAL_NULL_POINTER;
  int code = 0;
  PamItem *it = gss_getitem_by_id(list, count, id, &code);
  if (!it) return code;
  if (!class_ok(list, it) || it->xxx_type != type) return ZQERR_UNABLE_TO_SET_PARAM;
  if (std::isnan(v)) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (!((v >= it->xxx_min && v <= it->xxx_max) || v == it->xxx_dfl))
    return ZQERR_PARAMETER_OUT_OF_RANGE;
  env_item_store(it, v);
  return 0;
}

void env_item_store(PamItem *it, double v) {
  it->xxx_val = v;
  if (!it->xxx_local) return;
  if (it->xxx_width == 4)
    *static_cast<int *>(it->xxx_local) = static_cast<int>(v);
  else
    *static_cast<double *>(it->xxx_local) = v;
}

double env_item_value(const PamItem *it) { return it->xxx_local ? read_live(it) : it->xxx_val; }

int ZQI_SetIntPar(PamItem *list, int count, int id, int value) {
  return set_item(list, count, id, value, ENV_INT_TYPE);
}

int ZQI_SetDouPar(PamItem *list, int count, int id, double value) {
  return set_item(list, count, id, value, ENV_DOUBLE_TYPE);
}

int ZQI_GetIntParRange(PamItem *list, int count, int id, int *mn, int *mx) {
  if (!list) return ZQERR_ILLEGAL_NULL_POINTER;
  PamItem *it = gss_getitem_by_id(list, count, id, nullptr);
  if (!it || !class_ok(list, it)) return ZQERR_INFO_NOT_AVAILABLE;
  if (mn) *mn = static_cast<int>(it->xxx_min);
  if (mx) *mx = static_cast<int>(it->xxx_max);
  return 0;
}

int ZQI_GetDouParRange(PamItem *list, int count, int id, double *mn, double *mx) {
  if (!list) return ZQERR_ILLEGAL_NULL_POINTER;
  PamItem *it = gss_getitem_by_id(list, count, id, nullptr);
  if (!it || !class_ok(list, it)) return ZQERR_INFO_NOT_AVAILABLE;
  if (mn) *mn = it->xxx_min;
  if (mx) *mx = it->xxx_max;
  return 0;
}

void env_item_bind(PamItem *it, void *field, int width) {
  it->xxx_local = field;
  it->xxx_width = width;
  it->xxx_val = read_live(it);
}

int ZQI_SetLocalPtrW(PamItem *list, int count, int id, void *field, int width) {
  if (!list || !field) return ZQERR_ILLEGAL_NULL_POINTER;
  int code = 0;
  PamItem *it = gss_getitem_by_id(list, count, id, &code);
  if (!it) return code;
  env_item_bind(it, field, width);
  return 0;
}

int ZQI_SetLocalPtr(PamItem *list, int count, int id, void *field) {
  if (!list) return ZQERR_ILLEGAL_NULL_POINTER;
  PamItem *it = gss_getitem_by_id(list, count, id, nullptr);
  return ZQI_SetLocalPtrW(list, count, id, field, it ? it->xxx_type : 8);
}

const char *ZQI_GetSzIdPar(PamItem *list, int count, int id) {
  PamItem *it = gss_getitem_by_id(list, count, id, nullptr);
  return it ? it->xxx_szid : nullptr;
}

const char *ZQI_GetNamePar(PamItem *list, int count, int id) {
  PamItem *it = gss_getitem_by_id(list, count, id, nullptr);
  return it ? it->xxx_name : nullptr;
}

const char *ZQI_GetHelpPar(PamItem *list, int count, int id) {
  PamItem *it = gss_getitem_by_id(list, count, id, nullptr);
  return it ? it->xxx_help : nullptr;
}

int ZQI_GetIdPar(PamItem *list, int count, const int *index, const char *key) {
  PamItem *it = gss_getitem_by_szid(list, count, index, key, nullptr);
  return it ? it->xxx_id : -99;
}

int ZQI_WritePar(PamItem *list, FILE *fp) {
  if (!list || !fp) return ZQERR_ILLEGAL_NULL_POINTER;
  for (PamItem *p = list; p->xxx_szid; p++)
    std::fprintf(fp, "!%-42s = %g\n", p->xxx_szid, env_item_value(p));
  return 0;
}

int ZQI_PrintParSteps(PamItem *list, int count) {
  if (!list) return 0;
  std::printf("\nTunable parameter set\n");
  for (int i = 0; i < count && list[i].xxx_szid; i++) {
    const PamItem *p = &list[i];
    if (p->xxx_step < 0) continue;
    if (p->xxx_type == ENV_INT_TYPE)
      std::printf("\n%32s %15d [%15d, %15d] %15d", p->xxx_szid, static_cast<int>(p->xxx_dfl),
                  static_cast<int>(p->xxx_min), static_cast<int>(p->xxx_max),
                  static_cast<int>(p->xxx_step));
    else
      std::printf("\n%32s %15g [%15g, %15g] %15g", p->xxx_szid, p->xxx_dfl, p->xxx_min, p->xxx_max,
                  p->xxx_step);
    const int bits[] = {1, 2, 4, 8192, 1024, 2048};
    for (int b : bits) std::printf(" %d", (p->xxx_class & b) ? 1 : 0);
    std::printf(" (%d)", p->xxx_class);
  }
  std::fflush(stdout);
  return 0;
}
