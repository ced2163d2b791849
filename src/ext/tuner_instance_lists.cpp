// Expansion of a loaded tuner instance list: a "$NAME" reference in a model
// file name is replaced by the environment variable's value, and each model
// list file (a name containing ".list") is replaced by the model files it
// names, one per line, relative to the list file's folder unless a line
// holds a path of its own; a model found only with ".gz" appended is taken
// compressed. Lines of any length are read whole.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "env/env.h"
#include "ext/tuner_config_loader.h"
#include "optimize/tuner.h"

namespace {

const char kListMarker[] = ".list";
const char kSeparators[] = "/\\";
const char kCompressedSuffix[] = ".gz";
const char kBlanks[] = " \t\r\n\f\v";

// Instances added from list files and how many of them were found only
// with the compressed suffix.
struct ListStats {
  int added = 0;
  int compressed = 0;
};

// The variable of a "$NAME" reference: NAME runs from after the first "$"
// to the first separator after it. False without a "$" or without a
// separator after it (the name is then left as it stands).
bool variable_reference(const std::string &name, std::string *variable) {
  const size_t dollar = name.find('$');
  if (dollar == std::string::npos) return false;
  const size_t end = name.find_first_of(kSeparators, dollar + 1);
  if (end == std::string::npos) return false;
  *variable = name.substr(dollar + 1, end - dollar - 1);
  return true;
}

void replace_all(std::string *text, const std::string &pattern, const std::string &value) {
  for (size_t at = text->find(pattern); at != std::string::npos;
       at = text->find(pattern, at + value.size()))
    text->replace(at, pattern.size(), value);
}

// Step 2 for one instance name: the reference replaced when its variable is
// set, else a warning and the name unchanged.
void expand_variable(ZQenv *env, std::string *name) {
  std::string variable;
  if (!variable_reference(*name, &variable)) return;
  const char *value = std::getenv(variable.c_str());
  if (!value) {
    env_log(env, 1, "\nWarning: '%s' is not a system variable, skipping..", variable.c_str());
    return;
  }
  replace_all(name, "$" + variable, value);
}

bool file_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The folder of a path ("." for a bare file name).
std::string folder_of(const std::string &path) {
  const size_t sep = path.find_last_of(kSeparators);
  return sep == std::string::npos ? std::string(".") : path.substr(0, sep);
}

std::string trimmed(const std::string &line) {
  const size_t first = line.find_first_not_of(kBlanks);
  if (first == std::string::npos) return std::string();
  return line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
}

// The model path a list line names, with ".gz" appended when only the
// compressed file exists.
std::string model_path(const std::string &folder, const std::string &line, ListStats *stats) {
  std::string path = line.find_first_of(kSeparators) != std::string::npos ? line : folder + "/" + line;
  if (!file_exists(path) && file_exists(path + kCompressedSuffix)) {
    path += kCompressedSuffix;
    stats->compressed++;
  }
  return path;
}

// Step 5 for one list file: every non-empty line becomes an instance.
void read_list_file(ZQenv *env, const std::string &listName, ListStats *stats) {
  std::ifstream in(listName);
  if (!in) {
    env_log(env, 1, "\nWarning: cannot open specified list file '%s', skipping ..", listName.c_str());
    return;
  }
  const std::string folder = folder_of(listName);
  for (std::string line; std::getline(in, line);) {
    const std::string entry = trimmed(line);
    if (entry.empty()) continue;
    const std::string path = model_path(folder, entry, stats);
    if (int rc = ZQaddTunerInstance(env, path.c_str()))
      env_log(env, 1, "\nWarning: cannot add '%s' in '%s' (error:%d) skipping ..", path.c_str(),
              listName.c_str(), rc);
    else
      stats->added++;
  }
}

// Step 6: the list file's own entry leaves the instance list.
void remove_list_entry(ZQenv *env, TunerData *t, const std::string &listName) {
  for (auto it = t->instances.begin(); it != t->instances.end(); ++it)
    if (it->key == listName) {
      t->instances.erase(it);
      return;
    }
  env_log(env, 1, "\nWarning: cannot dispose dummy instance '%s', skipping ..", listName.c_str());
}

// Step 2 over the whole list; the names of the list files, in order.
std::vector<std::string> expand_names(ZQenv *env, TunerData *t) {
  std::vector<std::string> lists;
  for (TunerInstance &in : t->instances) {
    expand_variable(env, &in.key);
    if (in.key.find(kListMarker) != std::string::npos) lists.push_back(in.key);
  }
  return lists;
}

}  // namespace

int zqtun_parse_instance_lists(ZQenv *env) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  TunerData *t = env->tuner;
  if (!t || t->instances.empty()) return 0;
  try {
    const std::vector<std::string> lists = expand_names(env, t);
    if (lists.empty()) return 0;
    ListStats stats;
    for (const std::string &name : lists) read_list_file(env, name, &stats);
    for (const std::string &name : lists) remove_list_entry(env, t, name);
    for (size_t k = 0; k < lists.size(); ++k)
      env_log(env, 1, "\n%%Model list file #%d: %s", static_cast<int>(k), lists[k].c_str());
    env_log(env, 1, "\nAdded %d instances from %d model list file(s)", stats.added,
            static_cast<int>(lists.size()));
    if (stats.compressed != 0)
      env_log(env, 1, "\nWarning: Found %d instances to have .gz suffix on file system and added ..",
              stats.compressed);
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
