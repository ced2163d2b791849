// Binary sparse-vector stores: "<base>.spv" holds the vector records, and
// "<base>.coff" the record offset of every vector number. Records use the
// machine's byte order and type sizes, without header or checksum.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo.h"

// Keeps numbered sparse vectors on disk in two files that are open together under one handle.
// Writing a vector first notes its byte offset in the .coff file and then puts the record into the
// .spv file, so a reader looks up the offset of vector k at byte 8*k and passes it to the record
// read. A record is count, index and three attributes, followed by the indices and then the
// values. Reads fill a vector the caller has created with enough capacity. Both files share the
// handle's stream positions, so every access seeks first.
struct zqbio {
  FILE *spv;
  FILE *coff;
};

namespace {

// Returns a handle only when both files are open. The calloc leaves both pointers null, so the
// cleanup can tell which file was opened. error may be null.
zqbio *open_store(const char *base, int *error, const char *mode) {
  auto set = [error](int code) {
    if (error) *error = code;
  };
  if (!base) {
    set(ZQERR_ILLEGAL_NULL_POINTER);
    return nullptr;
  }
  auto *h = static_cast<zqbio *>(std::calloc(1, sizeof(zqbio)));
  if (!h) {
    set(ZQERR_OUT_OF_MEMORY);
    return nullptr;
  }
  const std::string b(base);
  h->coff = std::fopen((b + ".coff").c_str(), mode);
  if (h->coff) h->spv = std::fopen((b + ".spv").c_str(), mode);
  if (!h->coff || !h->spv) {
    if (h->coff) std::fclose(h->coff);
    if (h->spv) std::fclose(h->spv);
    std::free(h);
    set(ZQERR_CANNOT_OPEN_FILE);
    return nullptr;
  }
  set(0);
  return h;
}

// Writes the record of `spv` at the .spv file's current position, which is
// `offset`, after recording the offset in the vector's .coff slot.
int write_record(zqbio *h, unsigned long long offset, const SPV *spv) {
  ZQbioWriteIdxAt(h, spv->index, offset);
  int items = 0;
  // Copies with a fixed width of 4 bytes for the file. A record takes 32 bytes plus 12 per entry,
  // so 3 entries make 68.
  const int32_t count = spv->count, index = spv->index;
  items += static_cast<int>(std::fwrite(&count, sizeof count, 1, h->spv));
  items += static_cast<int>(std::fwrite(&index, sizeof index, 1, h->spv));
  items += static_cast<int>(std::fwrite(spv->attr, sizeof(double), 3, h->spv));
  if (count > 0) {
    items += static_cast<int>(
        std::fwrite(spv->indices, sizeof(int32_t), static_cast<size_t>(count), h->spv));
    items += static_cast<int>(
        std::fwrite(spv->values, sizeof(double), static_cast<size_t>(count), h->spv));
  }
  std::fflush(h->spv);
  // The result counts items, not bytes: 3 entries give 1 + 1 + 3 + 3 + 3 = 11. An empty vector has
  // its header written but returns 0.
  return count > 0 ? items : 0;
}

}  // namespace

extern "C" ZQ_API zqbio *ZQbioNewFile(ZQenv *, const char *base, int *error) {
  // This mode empties both files if they already exist.
  return open_store(base, error, "w+b");
}

extern "C" ZQ_API zqbio *ZQbioOpenFile(ZQenv *, const char *base, int *error) {
  // This mode keeps existing contents and creates missing files.
  return open_store(base, error, "a+b");
}

extern "C" ZQ_API int ZQbioCloseFile(zqbio *h) {
  if (!h) return ZQERR_ILLEGAL_NULL_POINTER;
  if (h->spv) std::fclose(h->spv);
  if (h->coff) std::fclose(h->coff);
  // The handle has no other owner, so closing releases it as well.
  std::free(h);
  return 0;
}

extern "C" ZQ_API int ZQbioGetSPVCount(zqbio *h) {
  if (!h || !h->coff) return 0;
  if (std::fseek(h->coff, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(h->coff);
  // Counts 8-byte slots, so 24 bytes give 3 and an incomplete last slot is left out.
  return end > 0 ? static_cast<int>(end / 8) : 0;
}

extern "C" ZQ_API int ZQbioReadIdxAt(zqbio *h, int k, unsigned long long *offset) {
  unsigned long long v = 0;
  int ok = 0;
  if (h && h->coff && k >= 0 && std::fseek(h->coff, 8L * k, SEEK_SET) == 0)
    ok = std::fread(&v, sizeof v, 1, h->coff) == 1;
  // A failed or partial read yields offset 0, which is also where the first record lies, so
  // callers must check the return value.
  if (!ok) v = 0;
  if (offset) *offset = v;
  return ok;
}

extern "C" ZQ_API int ZQbioWriteIdxAt(zqbio *h, int k, unsigned long long offset) {
  if (!h || !h->coff || k < 0) return 0;
  if (std::fseek(h->coff, 8L * k, SEEK_SET) != 0) return 0;
  const int ok = std::fwrite(&offset, sizeof offset, 1, h->coff) == 1;
  std::fflush(h->coff);
  return ok;
}

extern "C" ZQ_API int ZQbioWriteSPVAt(zqbio *h, unsigned long long offset, SPV *spv) {
  if (!h || !h->spv || !spv) return 0;
  // A count beyond the arrays would write memory the vector does not own.
  if (spv->count > spv->capacity || spv->index < 0) return 0;
  if (std::fseek(h->spv, static_cast<long>(offset), SEEK_SET) != 0) return 0;
  return write_record(h, offset, spv);
}

extern "C" ZQ_API int ZQbioAppendSPV(zqbio *h, SPV *spv) {
  if (!h || !h->spv || !spv) return 0;
  if (spv->count > spv->capacity || spv->index < 0) return 0;
  if (std::fseek(h->spv, 0, SEEK_END) != 0) return 0;
  // The end of the .spv file becomes the record's offset and is what the .coff slot receives.
  const long end = std::ftell(h->spv);
  if (end < 0) return 0;
  return write_record(h, static_cast<unsigned long long>(end), spv);
}

extern "C" ZQ_API int ZQbioReadSPVAt(zqbio *h, unsigned long long offset, SPV *spv) {
  if (!h || !h->spv || !spv) return 0;
  if (std::fseek(h->spv, static_cast<long>(offset), SEEK_SET) != 0) return 0;
  // The header goes into locals first, so a short header leaves the caller's vector unchanged.
  int32_t head[2];
  double attr[3];
  if (std::fread(head, sizeof(int32_t), 2, h->spv) != 2) return 0;
  if (std::fread(attr, sizeof(double), 3, h->spv) != 3) return 0;
  // A record longer than the vector's arrays is refused; the vector stays as it was.
  if (head[0] > spv->capacity) return 0;
  spv->count = head[0];
  spv->index = head[1];
  std::memcpy(spv->attr, attr, sizeof attr);
  // Count, index and three attributes are already read. A complete record of 3 entries returns 11,
  // a truncated one less; an empty record returns 0 although the vector has been updated.
  int items = 5;
  if (head[0] > 0) {
    items += static_cast<int>(
        std::fread(spv->indices, sizeof(int32_t), static_cast<size_t>(head[0]), h->spv));
    items += static_cast<int>(
        std::fread(spv->values, sizeof(double), static_cast<size_t>(head[0]), h->spv));
    return items;
  }
  return 0;
}

// A capacity of zero or less gives a valid vector with null arrays, which can hold only empty
// records. Release it with ZQdeleteSPV().
extern "C" ZQ_API SPV *ZQcreateSPV(ZQenv *, int capacity) {
  auto *v = static_cast<SPV *>(std::calloc(1, sizeof(SPV)));
  if (!v) return nullptr;
  v->capacity = capacity > 0 ? capacity : 0;
  if (v->capacity > 0) {
    v->indices = static_cast<int *>(std::calloc(static_cast<size_t>(v->capacity), sizeof(int)));
    v->values =
        static_cast<double *>(std::calloc(static_cast<size_t>(v->capacity), sizeof(double)));
    if (!v->indices || !v->values) {
      // One of the two may have succeeded; freeing the null one does nothing.
      std::free(v->indices);
      std::free(v->values);
      std::free(v);
      return nullptr;
    }
  }
  return v;
}

// Takes the address of the pointer so that it can be cleared, which makes a second call on the
// same variable harmless.
extern "C" ZQ_API void ZQdeleteSPV(SPV **spv) {
  if (!spv || !*spv) return;
  std::free((*spv)->indices);
  std::free((*spv)->values);
  std::free(*spv);
  *spv = nullptr;
}
