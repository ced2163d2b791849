// MSK_writedata: plain-text listings of a task, format chosen by extension.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/msk/msk_task.h"

using namespace tarvo_msk;

namespace {

// Checks the arguments, opens the target file and prints the task through one of two printers,
// then turns stream and close errors into the return code. The printers take the task as const and
// write straight to the stream without looking at the result of each print, so a write failure
// surfaces in the entry point's final checks. Row and variable numbers are zero-based, and doubles
// use %.17g, enough digits to read the same value back.
const char *bound_name(int bk) {
  switch (bk) {
    case MSK_BK_LO:
      return "lo";
    case MSK_BK_UP:
      return "up";
    case MSK_BK_FX:
      return "fx";
    case MSK_BK_FR:
      return "fr";
    default:
      return "ra";
  }
}

// A type other than the three listed prints as ppow; there is no error path.
const char *cone_name(int ct) {
  switch (ct) {
    case MSK_CT_QUAD:
      return "quad";
    case MSK_CT_RQUAD:
      return "rquad";
    case MSK_CT_PEXP:
      return "pexp";
    default:
      return "ppow";
  }
}

// The size test comes first because s.size() - k would wrap around for a name shorter than the
// suffix. The match is case-sensitive.
bool ends_with(const std::string &s, const char *suf) {
  size_t k = std::strlen(suf);
  return s.size() >= k && s.compare(s.size() - k, k, suf) == 0;
}

// Readable listing in sections ([objective], [constraints], [bounds], ...).
void write_opf(std::FILE *f, const msk_task_s *t) {
  std::fprintf(f, "[comment]\n  task '%s': %d constraints, %d variables\n[/comment]\n",
               t->name.c_str(), t->numcon, t->numvar);
  std::fprintf(f, "[objective %s]\n",
               t->sense == MSK_OBJECTIVE_SENSE_MAXIMIZE ? "maximize" : "minimize");
  for (int j = 0; j < t->numvar; ++j)
    if (t->c[j] != 0.0) std::fprintf(f, "  %+.17g x%d\n", t->c[j], j);
  if (t->cfix != 0.0) std::fprintf(f, "  %+.17g\n", t->cfix);
  // Each stored (i, j) entry, i >= j, prints once with its value as stored, neither halved nor
  // doubled for the symmetric half.
  for (const auto &q : t->qobj)
    std::fprintf(f, "  %+.17g x%d*x%d (q)\n", q.second, q.first.first, q.first.second);
  std::fprintf(f, "[/objective]\n[constraints]\n");
  // The matrix is held by column but listed by row, so it is transposed first. Taking columns in
  // ascending order leaves each row sorted by variable: (1, 3) in column 0 and (1, -4) in column 2
  // print in row 1 as "+3 x0 -4 x2".
  std::vector<std::vector<std::pair<int, double>>> rows(t->numcon);
  for (int j = 0; j < t->numvar; ++j)
    for (const auto &e : t->acol[j]) rows[e.first].emplace_back(j, e.second);
  for (int i = 0; i < t->numcon; ++i) {
    std::fprintf(f, "  c%d %s [%.17g, %.17g]:", i, bound_name(t->bkc[i]), t->blc[i], t->buc[i]);
    for (const auto &e : rows[i]) std::fprintf(f, " %+.17g x%d", e.second, e.first);
    auto qc = t->qcon.find(i);
    if (qc != t->qcon.end())
      for (const auto &q : qc->second)
        std::fprintf(f, " %+.17g x%d*x%d (q)", q.second, q.first.first, q.first.second);
    std::fprintf(f, "\n");
  }
  std::fprintf(f, "[/constraints]\n[bounds]\n");
  for (int j = 0; j < t->numvar; ++j)
    std::fprintf(f, "  x%d %s [%.17g, %.17g]\n", j, bound_name(t->bkx[j]), t->blx[j], t->bux[j]);
  std::fprintf(f, "[/bounds]\n");
  if (!t->cones.empty()) {
    std::fprintf(f, "[cones]\n");
    for (const ConeData &c : t->cones) {
      std::fprintf(f, "  %s %.17g:", cone_name(c.type), c.par);
      for (int v : c.members) std::fprintf(f, " x%d", v);
      std::fprintf(f, "\n");
    }
    std::fprintf(f, "[/cones]\n");
  }
  if (!t->bardim.empty()) {
    std::fprintf(f, "[semidefinite]\n");
    for (size_t j = 0; j < t->bardim.size(); ++j)
      std::fprintf(f, "  X%zu order %d\n", j, t->bardim[j]);
    std::fprintf(f, "[/semidefinite]\n");
  }
}

// Compact listing: one record per line.
void write_task(std::FILE *f, const msk_task_s *t) {
  std::fprintf(f, "TASK %d %d %d\n", t->numcon, t->numvar, t->sense);
  std::fprintf(f, "CFIX %.17g\n", t->cfix);
  for (int j = 0; j < t->numvar; ++j)
    std::fprintf(f, "VAR %d %d %.17g %.17g %.17g\n", j, t->bkx[j], t->blx[j], t->bux[j], t->c[j]);
  for (int i = 0; i < t->numcon; ++i)
    std::fprintf(f, "CON %d %d %.17g %.17g\n", i, t->bkc[i], t->blc[i], t->buc[i]);
  // Walks by column but writes the row first: entry (1, -4) of column 2 gives "A 1 2 -4".
  for (int j = 0; j < t->numvar; ++j)
    for (const auto &e : t->acol[j]) std::fprintf(f, "A %d %d %.17g\n", e.first, j, e.second);
  for (const auto &q : t->qobj)
    std::fprintf(f, "QO %d %d %.17g\n", q.first.first, q.first.second, q.second);
  for (const auto &qc : t->qcon)
    for (const auto &q : qc.second)
      std::fprintf(f, "QC %d %d %d %.17g\n", qc.first, q.first.first, q.first.second, q.second);
  for (const ConeData &c : t->cones) {
    // The member count precedes the indices, so a reader knows how many follow.
    std::fprintf(f, "CONE %d %.17g %zu", c.type, c.par, c.members.size());
    for (int v : c.members) std::fprintf(f, " %d", v);
    std::fprintf(f, "\n");
  }
}

}  // namespace

extern "C" MSK_API MSKrescodee MSK_writedata(MSKtask_t task, const char *filename) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!filename || !*filename) return MSK_RES_ERR_NULL_POINTER;
  // Mode "w" empties an existing file, so the arguments are checked before this point.
  std::FILE *f = std::fopen(filename, "w");
  if (!f) {
    log_line(task, MSK_STREAM_ERR, std::string("Cannot open '") + filename + "' for writing.\n");
    return MSK_RES_ERR_FILE_WRITE;
  }
  std::string name(filename);
  if (ends_with(name, ".opf"))
    write_opf(f, task);
  else
    write_task(f, task);
  // Must be read before fclose, after which the stream can't be used.
  bool ok = std::ferror(f) == 0;
  // fclose stands on the left of && so that it runs even after a write error. Its result counts
  // because buffered data may only reach the disk here.
  ok = (std::fclose(f) == 0) && ok;
  return ok ? MSK_RES_OK : MSK_RES_ERR_FILE_WRITE;
}
