// Name lookup tables: hashed maps from a name to its index.
#include "model/name_index.h"

#include <new>
#include <string>
#include <unordered_map>

#include "tarvo.h"

namespace {
// A hasher of this file keeps the map's code private to the library.
struct name_hash {
  size_t operator()(const std::string &s) const { return std::hash<std::string>()(s); }
};
}  // namespace

struct model_name_index {
  std::unordered_map<std::string, int, name_hash> map;
};

model_name_index *model_name_index_new() { return new (std::nothrow) model_name_index(); }

void model_name_index_delete(model_name_index **index) {
  if (!index) return;
  delete *index;
  *index = nullptr;
}

int model_name_index_insert(model_name_index *index, const char *name, int pos) {
  try {
    if (!index->map.emplace(name, pos).second) return ZQERR_INDEX_DUPLICATE;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int model_name_index_find(const model_name_index *index, const char *name) {
  try {
    auto it = index->map.find(name);
    return it == index->map.end() ? -1 : it->second;
  } catch (const std::bad_alloc &) {
    return -1;
  }
}
