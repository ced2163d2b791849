// Formatted information lines: one line of column titles and one line of
// values for a model's information items and parameters, from a built-in
// table or from a format file.
#include <cctype>
#include <cstdio>
#include <new>
#include <cstring>
#include <string>
#include <vector>

#include "env/env.h"
#include "env/env_internal.h"
#include "env/param_files.h"
#include "env/param_items.h"
#include "model/results.h"
#include "tarvo.h"

namespace {

// The built-in tables hold their texts in place rather than as pointers:
// pointer tables need a fix-up of every entry at each load of the library,
// which writes their pages in every process, whether it asks for a
// formatted line or not.
struct FmtItem {
  int id;          // information or parameter identifier (0 ends a table)
  char key[32];    // macro name
  char title[16];  // column title
  char fmt[12];    // value format
  char alt[8];     // alternative format of text items
};

struct KeyId {
  int id;        // identifier
  char key[32];  // macro name
};

#include "env/formatted_info_tables.inc"

const int kParamList[] = {
    1027, 4029, 4031, 4032, 1033, 4034, 4037, 4040, 4041, 1259, 5368, 1251, 1253, 1254, 1255, 1256,
    1257, 1258, 2500, 2501, 2502, 2504, 2505, 2506, 2507, 2549, 2508, 2509, 2510, 2511, 2514, 2516,
    2517, 2518, 2519, 2520, 2526, 2521, 2523, 2524, 5303, 5304, 5355, 5305, 5306, 5307, 5308, 5309,
    5310, 5311, 5312, 5313, 5314, 5315, 5317, 5318, 5319, 5324, 5366, 5367, 5325, 5326, 5327, 5328,
    5329, 5331, 5332, 5333, 5335, 5336, 5337, 5338, 5339, 5340, 5343, 5344, 5345, 5383, 5346, 5353,
    5347, 5348, 5349, 5350, 5351, 5354, 5352, 6400, 6434, 6435, 6401, 6402, 6403, 6404, 6405, 6440,
    6407, 6408, 6409, 6410, 6411, 6412, 6413, 6414, 6415, 6417, 6419, 6420, 6421, 6422, 6423, 6424,
    6425, 6428, 6441, 6439, 1550, 1551, 1552, 1553, 1554, 1561, 1562, 1564, 1556, 1560, 4066, 4067};

enum ConvKind { CONV_BAD, CONV_INT, CONV_UINT, CONV_DOUBLE, CONV_TEXT };

// A value format: literal text with exactly one conversion of flags, width,
// precision and a conversion letter ("%%" allowed as literal text). The
// position of the conversion letter is returned in *letter.
ConvKind check_format(const std::string &f, size_t *letter) {
  ConvKind kind = CONV_BAD;
  int conversions = 0;
  for (size_t i = 0; i < f.size(); i++) {
    if (f[i] != '%') continue;
    if (i + 1 < f.size() && f[i + 1] == '%') {
      i++;
      continue;
    }
    size_t j = i + 1;
    while (j < f.size() && std::strchr("-+ #0", f[j])) j++;
    while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) j++;
    if (j < f.size() && f[j] == '.') {
      j++;
      while (j < f.size() && std::isdigit(static_cast<unsigned char>(f[j]))) j++;
    }
    if (j >= f.size()) return CONV_BAD;
    switch (f[j]) {
      case 'd':
      case 'i':
        kind = CONV_INT;
        break;
      case 'u':
        kind = CONV_UINT;
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
        kind = CONV_DOUBLE;
        break;
      case 's':
        kind = CONV_TEXT;
        break;
      default:
        return CONV_BAD;  // '*', 'n', 'p', length modifiers, ...
    }
    *letter = j;
    conversions++;
    i = j;
  }
  return conversions == 1 ? kind : CONV_BAD;
}

// The same format with its conversion turned into a text conversion
// (numeric-only flags dropped), for titles and blanks.
std::string as_text_format(const std::string &f, size_t letter) {
  size_t pct = f.rfind('%', letter);
  size_t k = pct + 1;
  std::string conv = "%";
  for (; k < letter && std::strchr("-+ #0", f[k]); k++)
    if (f[k] == '-') conv += '-';
  conv += f.substr(k, letter - k);  // width and precision
  return f.substr(0, pct) + conv + "s" + f.substr(letter + 1);
}

template <class... A>
std::string fmt(const std::string &f, A... a) {
  char buf[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(buf, sizeof buf, f.c_str(), a...);
#pragma GCC diagnostic pop
  return buf;
}

int model_int_param(ZQmodel *m, int id, int *v) {
  return model_get_int_param(m, id, v);
}

int model_dou_param(ZQmodel *m, int id, double *v) {
  return model_get_dou_param(m, id, v);
}

int read_info(ZQmodel *m, int id, void *out) {
  if (id >= 11700 && id <= 11713) return ZQgetFinalInfo(m, id, out);
  return model_get_info(m, id, out);
}

struct Item {
  int id;
  std::string key, title, fmt, alt;
};

// Formats the items into the two buffers. Returns the code of the last read.
int format_items(ZQmodel *m, const std::vector<Item> &items, char *values, char *titles) {
  std::string vals, tits;
  int rc = 0;
  for (const Item &src : items) {
    Item it = src;
    for (const KeyId &k : kKeyLookup)
      if (it.key == k.key) it.id = k.id;
    size_t letter = 0;
    ConvKind kind = check_format(it.fmt, &letter);
    if (kind == CONV_BAD) continue;  // refused by the reader already
    std::string value;
    if (it.key.find("DINFO") != std::string::npos) {
      double d = 0;
      rc = read_info(m, it.id, &d);
      value = kind == CONV_DOUBLE ? fmt(it.fmt, d) : fmt(as_text_format(it.fmt, letter), "");
    } else if (it.key.find("IINFO") != std::string::npos) {
      int v = 0;
      rc = read_info(m, it.id, &v);
      if (it.id == 11200) {
        int ext = 0;
        model_int_param(m, ZQ_IPARAM_SPLEX_USE_EXTERNAL, &ext);
        v += 1000 * ext;
      }
      value = kind == CONV_INT || kind == CONV_UINT ? fmt(it.fmt, v)
                                                    : fmt(as_text_format(it.fmt, letter), "");
    } else if (it.key.find("SINFO") != std::string::npos) {
      char text[1024] = "";
      rc = read_info(m, it.id, text);
      int sql = 0;
      model_int_param(m, ZQ_IPARAM_FMT_ISSQL, &sql);
      std::string f = it.fmt;
      size_t l = letter;
      if (sql == 1 && !it.alt.empty()) {
        size_t la = 0;
        if (check_format(it.alt, &la) == CONV_TEXT) {
          f = it.alt;
          l = la;
        }
      }
      value = fmt(as_text_format(f, l), rc == 0 ? text : "");
    } else if (it.key.find("DPARAM") != std::string::npos) {
      double d = 0;
      rc = model_dou_param(m, it.id, &d);
      value = kind == CONV_DOUBLE ? fmt(it.fmt, d) : fmt(as_text_format(it.fmt, letter), "");
    } else if (it.key.find("IPARAM") != std::string::npos) {
      int v = 0;
      rc = model_int_param(m, it.id, &v);
      value = kind == CONV_INT || kind == CONV_UINT ? fmt(it.fmt, v)
                                                    : fmt(as_text_format(it.fmt, letter), "");
    } else {
      continue;
    }
    vals += value;
    tits += fmt(as_text_format(it.fmt, letter), it.title.c_str());
  }
  if (values) std::strcpy(values, vals.c_str());
  if (titles) std::strcpy(titles, tits.c_str());
  return rc;
}

int format_params(ZQmodel *m, char *titles, char *values) {
  std::string vals, tits;
  int rc = 0;
  for (int id : kParamList) {
    const PamItem *row = gss_getitem_by_id(const_cast<PamItem *>(env_catalogue()),
                                           env_catalogue_count(), id, nullptr);
    if (!row) continue;
    char buf[64];
    if (row->xxx_type == ENV_INT_TYPE) {
      int v;
      rc = model_int_param(m, id, &v);
      if (rc) continue;
      std::snprintf(buf, sizeof buf, "%d, ", v);
    } else {
      double v;
      rc = model_dou_param(m, id, &v);
      if (rc) continue;
      std::snprintf(buf, sizeof buf, "%g, ", v);
    }
    vals += buf;
    tits += std::string(row->xxx_szid) + ", ";
  }
  size_t c = vals.rfind(',');
  if (c != std::string::npos) vals.erase(c);
  c = tits.rfind(',');
  if (c != std::string::npos) tits.erase(c);
  if (values) std::strcpy(values, vals.c_str());
  if (titles) std::strcpy(titles, tits.c_str());
  return rc;
}

std::vector<Item> table_items(const FmtItem *t) {
  std::vector<Item> v;
  for (; t->key[0]; t++) v.push_back({t->id, t->key, t->title, t->fmt, t->alt});
  return v;
}

}  // namespace

int ZQI_get_param_byfmt(ZQmodel *m, char *titles, char *values) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  return format_params(m, titles, values);
}

static int ZQgetFormattedInfo_impl(ZQmodel *pModel, const char *pszFmtFile, char *pszTitles,
                                   char *pszValues, int nSelect) {
  if (!pModel) return ZQERR_ILLEGAL_NULL_POINTER;
  std::vector<Item> items;
  if (pszFmtFile) {
    FILE *fp = std::fopen(pszFmtFile, "r");
    if (!fp) return ZQERR_CANNOT_OPEN_FILE;
    char line[256];
    int lines = 0;
    while (lines < 175 && std::fgets(line, sizeof line, fp)) {
      lines++;
      char *cur = nullptr;
      const char *delims = " \t,;\r\n";
      char *title = ZQ_strtok_r(line, delims, &cur);
      if (!title) continue;
      char *format = ZQ_strtok_r(nullptr, delims, &cur);
      char *key = format ? ZQ_strtok_r(nullptr, delims, &cur) : nullptr;
      if (key && ZQ_strtok_r(nullptr, delims, &cur)) {
        std::fclose(fp);
        return ZQERR_INTERNAL_ERROR;
      }
      if (!format || !key) continue;
      // A format from a file is used only when it holds exactly one
      // conversion that suits the item's kind.
      size_t letter = 0;
      ConvKind kind = check_format(format, &letter);
      std::string k = key;
      bool ok = false;
      if (k.find("SINFO") != std::string::npos)
        ok = kind == CONV_TEXT;
      else if (k.find("DINFO") != std::string::npos || k.find("DPARAM") != std::string::npos)
        ok = kind == CONV_DOUBLE;
      else if (k.find("IINFO") != std::string::npos || k.find("IPARAM") != std::string::npos)
        ok = kind == CONV_INT || kind == CONV_UINT;
      if (!ok) {
        std::fclose(fp);
        return ZQERR_ERROR_IN_INPUT;
      }
      int id = 0;
      if (k.find("PARAM") != std::string::npos) {
        int type = 0;
        env_param_macro_id(key, &type, &id);
      }
      items.push_back({id, k, title, format, ""});
    }
    std::fclose(fp);
    return format_items(pModel, items, pszValues, pszTitles);
  }
  const FmtItem *tables[] = {k_lp_fmt,    k_nlp_fmt,    k_gop_fmt,    k_mip_fmt,     k_miprun_fmt,
                             k_db_lp_fmt, k_db_nlp_fmt, k_db_gop_fmt, k_db_milp_fmt, k_db_minlp_fmt,
                             nullptr,     k_model_fmt,  k_model_fmt,  k_db_iis_fmt,  k_db_ius_fmt,
                             k_sp_fmt,    k_db_cur_fmt};
  if (nSelect < 0 || nSelect > 16) return ZQERR_PARAMETER_OUT_OF_RANGE;
  if (nSelect == 10) return format_params(pModel, pszTitles, pszValues);
  return format_items(pModel, table_items(tables[nSelect]), pszValues, pszTitles);
}

extern "C" ZQ_API int ZQgetFormattedInfo(ZQmodel *pModel, const char *pszFmtFile, char *pszTitles,
                                         char *pszValues, int nSelect) {
  try {
    return ZQgetFormattedInfo_impl(pModel, pszFmtFile, pszTitles, pszValues, nSelect);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
