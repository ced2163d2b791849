// The optional output files of a symmetry search, written only when the
// print bits ask for them, next to the model's file.
//
// The orbit file lists the column orbits by name. The graph file is a
// command script for a graph-automorphism tool (the graph, the root
// partition, the answer-file name and the commands that print the orbits);
// the library only writes it and never runs anything.
#include <cstdio>
#include <cstring>

#include "mip/sym/sym.h"
#include "model/model.h"
#include "model/model_names.h"

void lsym_file_name(const ZQmodel *model, const char *ext, char *out, int out_len) {
  const bool named = model && model->file_name[0];
  const char *base = named ? model->file_name : "model";
  const char *dir = named ? model->file_dir : "";
  if (dir[0] && std::strcmp(dir, ".") != 0)
    std::snprintf(out, static_cast<size_t>(out_len), "%s/%s", dir, base);
  else
    std::snprintf(out, static_cast<size_t>(out_len), "%s", base);
  // The extension is looked for in the last path component only.
  char *slash = std::strrchr(out, '/');
  char *dot = std::strrchr(slash ? slash + 1 : out, '.');
  if (dot) *dot = '\0';
  const size_t used = std::strlen(out);
  std::snprintf(out + used, static_cast<size_t>(out_len) - used, "%s", ext);
}

void lsym_write_orbit_file(SymSearch *s) {
  char name[600];
  lsym_file_name(s->model, ".orb", name, sizeof name);
  FILE *f = std::fopen(name, "w");
  if (!f) return;
  const SymInfo *info = s->info;
  const ZQmodel *wm = s->work_model;
  const bool named = model_col_name(wm, 0) != nullptr;
  for (int k = 0; k < info->num_col_orbits; ++k) {
    std::fprintf(f, "Orbit %d: ", k + 1);
    const int b = info->orbit_start[k], e = info->orbit_start[k + 1];
    for (int t = b; t < e; ++t) {
      const int j = info->orbit_members[t];
      const char *sep = (t + 1 < e) ? ", " : ";\n";
      if (named) std::fprintf(f, "%s%s", model_col_name(wm, j), sep);
      else std::fprintf(f, "C%07d%s", j, sep);
    }
  }
  std::fclose(f);
  lsym_log(s, "Orbit information is output to file %s\n", name);
}

void lsym_write_graph_file(SymSearch *s) {
  char name[600], answer[600];
  lsym_file_name(s->model, ".dre", name, sizeof name);
  lsym_file_name(s->model, ".ans", answer, sizeof answer);
  FILE *f = std::fopen(name, "w");
  if (!f) return;
  const SymGraph *g = &s->graph;
  const int N = g->nverts;
  std::fprintf(f, "n=%d As g\n", N);
  for (int v = 0; v < N; ++v) {
    std::fprintf(f, "  %d :", v);
    for (int e = g->adj_start[v]; e < g->adj_start[v + 1]; ++e) std::fprintf(f, " %d", g->adj[e]);
    std::fprintf(f, ";\n");
  }
  std::fprintf(f, "f=[");
  for (int p = 0; p < N; ++p) {
    if (p + 1 < N) std::fprintf(f, "%d%s", s->root_lab[p], s->root_cellend[p] <= 1 ? "|" : ",");
    else std::fprintf(f, "%d", s->root_lab[p]);
  }
  std::fprintf(f, "]\n");
  std::fprintf(f, ">%s\n", answer);
  std::fprintf(f, "? x o\n");
  std::fprintf(f, "q\n");
  std::fclose(f);
  lsym_log(s, "Orbit information is output to file %s\n", name);
}
