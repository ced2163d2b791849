// Reader of tuner configurations in JSON: a small recursive-descent parser
// of our own (objects, arrays, strings with escapes, numbers kept as their
// text, literals) and the filling of the environment's tuner from the keys
// "instances", "zdynamic", "zstatic" and "options". Parameters that cannot
// be tuned (no positive step) or are unknown go to the ignored list.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "env/env.h"
#include "optimize/tuner.h"

namespace {

// One JSON value; numbers and literals keep their text.
struct JValue {
  enum Kind { STRING, NUMBER, LITERAL, ARRAY, OBJECT } kind = LITERAL;
  std::string text;                                     // string, number or literal text
  std::vector<JValue> items;                            // array elements
  std::vector<std::pair<std::string, JValue>> members;  // object members in order
  // Searches in file order, so of duplicate keys the first one wins. Any value that is not an
  // object has no members and yields nullptr. The pointer points into this value and lasts only as
  // long as it stays alive and unchanged.
  const JValue *get(const char *key) const {
    for (auto &m : members)
      if (m.first == key) return &m.second;
    return nullptr;
  }
};

class JParser {
 public:
  // Keeps a reference to the text, not a copy, so the string must outlive the parser.
  explicit JParser(const std::string &s) : s_(s) {}
  bool parse(JValue *out) {
    if (!value(out, 0)) return false;
    ws();
    // Only white space may follow the top value: "{} x" fails although "{}" itself parsed.
    return p_ == s_.size();
  }

 private:
  // The top value has depth 0, so 65 nested levels pass and the next one fails. This bounds the
  // recursion of value() on deeply nested input.
  static constexpr int kMaxDepth = 64;
  void ws() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r'))
      ++p_;
  }
  // Expects to stand on the opening quote and appends the decoded characters to *out, so callers
  // pass an empty string. After a failure the position stays where reading stopped.
  bool string(std::string *out) {
    if (p_ >= s_.size() || s_[p_] != '"') return false;
    ++p_;
    while (p_ < s_.size() && s_[p_] != '"') {
      char c = s_[p_++];
      if (c == '\\') {
        if (p_ >= s_.size()) return false;
        const char e = s_[p_++];
        const char *from = "\"\\/bfnrt", *to = "\"\\/\b\f\n\r\t";
        // strchr also matches the terminating zero of its string, which is why the branch below
        // tests e as well as at.
        const char *at = std::strchr(from, e);
        if (e == 'u') {
          if (p_ + 4 > s_.size()) return false;
          const unsigned v =
              static_cast<unsigned>(std::strtoul(s_.substr(p_, 4).c_str(), nullptr, 16));
          p_ += 4;
          c = v < 128 ? static_cast<char>(v) : '?';
        } else if (at && e) {
          c = to[at - from];
        } else {
          return false;
        }
      }
      out->push_back(c);
    }
    // The loop ends at a closing quote or at the end of the text; the latter means an unterminated
    // string.
    if (p_ >= s_.size()) return false;
    ++p_;
    return true;
  }
  bool value(JValue *v, int depth) {
    if (depth > kMaxDepth) return false;
    ws();
    if (p_ >= s_.size()) return false;
    const char c = s_[p_];
    if (c == '"') return v->kind = JValue::STRING, string(&v->text);
    if (c == '[') {
      v->kind = JValue::ARRAY;
      ++p_;
      ws();
      // The empty array is handled here because the loop demands a value after each comma and at
      // the start, so "[1,]" fails.
      if (p_ < s_.size() && s_[p_] == ']') return ++p_, true;
      for (;;) {
        // The element is added first and parsed in place. The pointer to it stays valid because
        // the nested call grows only the element's own vectors.
        v->items.emplace_back();
        if (!value(&v->items.back(), depth + 1)) return false;
        ws();
        if (p_ < s_.size() && s_[p_] == ',') {
          ++p_;
          continue;
        }
        if (p_ < s_.size() && s_[p_] == ']') return ++p_, true;
        return false;
      }
    }
    if (c == '{') {
      v->kind = JValue::OBJECT;
      ++p_;
      ws();
      if (p_ < s_.size() && s_[p_] == '}') return ++p_, true;
      for (;;) {
        ws();
        std::string key;
        if (!string(&key)) return false;
        ws();
        if (p_ >= s_.size() || s_[p_] != ':') return false;
        ++p_;
        v->members.emplace_back(key, JValue());
        if (!value(&v->members.back().second, depth + 1)) return false;
        ws();
        if (p_ < s_.size() && s_[p_] == ',') {
          ++p_;
          continue;
        }
        if (p_ < s_.size() && s_[p_] == '}') return ++p_, true;
        return false;
      }
    }
    // Takes the longest run of characters that numbers and literals use, then judges it as a
    // whole: "1-2" is one run, strtod stops at the '-', and the value is rejected.
    const size_t b = p_;
    while (p_ < s_.size() && std::strchr("+-.0123456789eEtruefalsn", s_[p_])) ++p_;
    if (p_ == b) return false;
    v->text = s_.substr(b, p_ - b);
    if (v->text == "true" || v->text == "false" || v->text == "null")
      return v->kind = JValue::LITERAL, true;
    char *end = nullptr;
    std::strtod(v->text.c_str(), &end);
    if (*end) return false;
    v->kind = JValue::NUMBER;
    return true;
  }
  const std::string &s_;
  size_t p_ = 0;
};

// Replaces the prefix only at the start of the name. With the variable set to /opt/t,
// "$TARVOAPI_HOME/a.mps" becomes "/opt/t/a.mps"; when it is unset, the prefix is just dropped.
std::string expand_home(const std::string &f) {
  static const char kPrefix[] = "$TARVOAPI_HOME";
  if (f.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return f;
  const char *home = std::getenv("TARVOAPI_HOME");
  return std::string(home ? home : "") + f.substr(sizeof kPrefix - 1);
}

// A parameter that can be tuned, else nullptr after filing it as ignored.
PamItem *tunable(ZQenv *env, TunerData *t, const std::string &name) {
  PamItem *it = tun_item_by_name(env, name.c_str());
  if (it && it->xxx_step > 0) return it;
  ZQlogtun(env, nullptr, t->tuner_print_level > 0 ? 1 : 0,
           "\nWarning: parameter '%s' cannot be tuned, it is ignored.", name.c_str());
  t->zignored.push_back(name);
  return nullptr;
}

// Missing keys are skipped, and a value of the wrong kind has no items or members to loop over. An
// error return leaves in the tuner what was filled up to that point.
int fill_tuner(ZQenv *env, const JValue &root) {
  if (int rc = ZQresetTuner(env)) return rc;
  TunerData *t = tun_data(env);
  // Must come before the parameters are read, since tunable() uses this level for its warnings.
  env_get_int_param(env, ZQ_IPARAM_TUNER_PRINT_LEVEL, &t->tuner_print_level);
  if (const JValue *a = root.get("instances"))
    for (const JValue &v : a->items)
      if (v.kind == JValue::STRING)
        t->instances.push_back(TunerInstance{expand_home(v.text), nullptr});
  int ntuned = 0;
  if (const JValue *a = root.get("zdynamic"))
    for (const JValue &v : a->items)
      if (v.kind == JValue::STRING && tunable(env, t, v.text))
        t->zdynamic.push_back(v.text), ++ntuned;
  // Two levels, group then parameter: {"1": {"P": 0.5}} stores "0.5" under ["1"]["P"]. The value
  // is kept as text, so 0.5 and "0.5" give the same entry.
  if (const JValue *o = root.get("zstatic"))
    for (auto &g : o->members)
      for (auto &e : g.second.members)
        if (tunable(env, t, e.first)) t->zstatic[g.first][e.first] = e.second.text, ++ntuned;
  if (const JValue *o = root.get("options"))
    for (auto &e : o->members) {
      // A text of exactly TUN_TEXT_MAX characters still passes.
      if (e.second.text.size() > TUN_TEXT_MAX) return ZQERR_ERROR_IN_INPUT;
      t->options[e.first] = e.second.text;
    }
  // Ignored parameters do not count, so a configuration whose parameters were all ignored ends
  // here.
  if (t->instances.empty() || ntuned == 0) return ZQERR_TUNER_NOT_SETUP;
  zqtun_mark_param(env, &t->nparxxx, 0);
  return t->nparxxx > 0 ? 0 : ZQERR_ERROR_IN_INPUT;
}

int load_text(ZQenv *env, const std::string &text) {
  try {
    JValue root;
    // An array or a lone number parses too, hence the separate check of the kind.
    if (!JParser(text).parse(&root) || root.kind != JValue::OBJECT) {
      env_log(env, 1, "\nThe tuner configuration is not a valid JSON object.");
      return ZQERR_SCRIPT;
    }
    return fill_tuner(env, root);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

}  // namespace

extern "C" ZQ_API int ZQloadTunerConfigString(ZQenv *env, const char *text) {
  if (!env || !text) return ZQERR_ILLEGAL_NULL_POINTER;
  return load_text(env, text);
}

extern "C" ZQ_API int ZQloadTunerConfigFile(ZQenv *env, const char *file) {
  if (!env || !file) return ZQERR_ILLEGAL_NULL_POINTER;
  std::ifstream in(file);
  if (!in) return ZQERR_CANNOT_OPEN_FILE;
  std::stringstream ss;
  // An empty file gives an empty text, which the parser rejects, so the caller gets ZQERR_SCRIPT.
  ss << in.rdbuf();
  return load_text(env, ss.str());
}

// Unlike in the loaders, a null text is allowed and selects the built-in sample.
extern "C" ZQ_API int ZQwriteTunerConfigString(ZQenv *env, const char *text) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQlogtunstr(env, 1, text ? text : zqtun_sample_jsonstream());
  return 0;
}
