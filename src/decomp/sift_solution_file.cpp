// The binary solution file of the sifting solve and its reader. The model
// holds only a fraction of the file's columns at the end of a run, so this
// file is the complete record: a 44-byte header (format word, status,
// objective, rows, columns, columns of the last sub-LP, passes, seconds),
// then one primal value per file column in COLUMNS order (0 for columns
// that never entered) and one dual per row. A status of 3 (infeasible)
// ends the file after the status. The reader returns one slice of columns,
// so a solution of millions of columns can be read in parts; it checks the
// slice against the file's column count and refuses other format words.
#include <cstdint>
#include <cstdio>

#include "decomp/sift.h"
#include "model/model.h"

namespace {

constexpr int32_t kFormatWord = 0;
constexpr int32_t kStatusInfeasible = 3;

template <class T>
bool put(FILE *f, const T &v) {
  return std::fwrite(&v, sizeof v, 1, f) == 1;
}
template <class T>
bool get(FILE *f, T *v) {
  return std::fread(v, sizeof *v, 1, f) == 1;
}

bool write_body(FILE *f, int64_t n_cols, const SolInfo &s) {
  const int32_t m = s.nRows, nsub = s.nVars - s.nArtificial, passes = s.nPasses;
  if (!put(f, s.objective) || !put(f, m) || !put(f, n_cols) || !put(f, nsub) || !put(f, passes) ||
      !put(f, s.seconds))
    return false;
  // The sub-LP's file columns follow the artificials in ascending index.
  size_t k = static_cast<size_t>(s.nArtificial);
  for (int64_t i = 0; i < n_cols; ++i) {
    double x = 0.0;
    if (k < s.colIds.size() && s.colIds[k] == i) x = s.primal[k++];
    if (!put(f, x)) return false;
  }
  for (int r = 0; r < s.nRows; ++r)
    if (!put(f, s.dual[static_cast<size_t>(r)])) return false;
  return true;
}

struct closer {
  FILE *f;
  ~closer() {
    if (f) std::fclose(f);
  }
};

}  // namespace

int ZQIwriteSolutionToSolFile(const char *path, int format_word, int64_t n_cols,
                              const SolInfo &sol) {
  FILE *f = std::fopen(path, "w+b");
  if (!f) return ZQERR_CANNOT_OPEN_FILE;
  const int32_t word = format_word, status = sol.status;
  bool ok = put(f, word) && put(f, status);
  if (ok && status != kStatusInfeasible) ok = write_body(f, n_cols, sol);
  if (std::fclose(f) != 0) ok = false;
  return ok ? 0 : ZQERR_CANNOT_WRITE_BINARY_SOLFILE;
}

extern "C" ZQ_API int ZQreadSolutionFileLP(const char *sol_file, int spare, long long first_col,
                                           long long last_col, int *status, double *objective,
                                           int *n_rows, long long *n_cols, int *n_cols_sub,
                                           int *n_passes, double *seconds, double *primal,
                                           double *dual) {
  (void)spare;
  if (!sol_file || !status || !objective || !n_rows || !n_cols || !n_cols_sub || !n_passes ||
      !seconds || !primal || !dual)
    return ZQERR_ILLEGAL_NULL_POINTER;
  closer c{std::fopen(sol_file, "rb")};
  if (!c.f) return ZQERR_CANNOT_OPEN_FILE;
  int32_t word = 0, st = 0, m = 0, nsub = 0, passes = 0;
  int64_t n = 0;
  double obj = 0.0, secs = 0.0;
  if (!get(c.f, &word) || word != kFormatWord || !get(c.f, &st))
    return ZQERR_CANNOT_READ_BINARY_SOLFILE;
  *status = st;
  if (st == kStatusInfeasible) return 0;
  if (!get(c.f, &obj) || !get(c.f, &m) || !get(c.f, &n) || !get(c.f, &nsub) ||
      !get(c.f, &passes) || !get(c.f, &secs) || m < 0 || n < 0)
    return ZQERR_CANNOT_READ_BINARY_SOLFILE;
  if (first_col < 0 || last_col < first_col || last_col >= n)
    return ZQERR_CANNOT_READ_BINARY_SOLFILE;  // the slice is not in the file
  *objective = obj, *n_rows = m, *n_cols = n, *n_cols_sub = nsub, *n_passes = passes;
  *seconds = secs;
  const long long width = last_col - first_col + 1;
  if (std::fseek(c.f, static_cast<long>(8 * first_col), SEEK_CUR) != 0 ||
      std::fread(primal, sizeof(double), static_cast<size_t>(width), c.f) !=
          static_cast<size_t>(width) ||
      std::fseek(c.f, static_cast<long>(8 * (n - last_col - 1)), SEEK_CUR) != 0 ||
      std::fread(dual, sizeof(double), static_cast<size_t>(m), c.f) != static_cast<size_t>(m))
    return ZQERR_CANNOT_READ_BINARY_SOLFILE;
  return 0;
}
