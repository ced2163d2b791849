// C source dumps of a model's stochastic data, written while the stochastic
// debug mask asks for them: brace blocks that declare the arguments of one
// exported call each, make the call and check its code, so that pasted
// after the model's creation they repeat the loading. The time dump goes to
// "addtime.c", the events, scenarios, chance sets, sample sizes and target
// correlation to "addstoc.c" (numbered names for sampled copies). The files
// have fixed names in the working directory and are opened without
// following a symbolic link; a dump whose file cannot be opened answers
// 2002 rather than writing to standard output and reporting success.
#include "stoch/stoc_dumps.h"
#include "stoch/src_arrays.h"
#include "stoch/src_output.h"
#include "stoch/coef_trace.h"
#include "stoch/src_writer.h"

#include <cstdio>
#include <vector>

#include "tarvo.h"

namespace {

// Prints stochastic data as compilable C text, by two routes that share the same printers. One set
// of functions receives the arguments of an item being added and appends that item; the other
// walks the stored event tree, turns internal positions back into loaded addresses and writes the
// items again. Both bring their data into plain vectors or BlockArrays before printing.
// ZOV_dumpSrc empties the stochastic dump file, and the later writers open it for appending, so it
// has to run before them. A clear mask bit makes a mask-controlled dump return 0 without opening a
// file.
constexpr int kMaskCore = 0x1, kMaskTime = 0x2, kMaskStoc = 0x4;  // bits of the stochastic debug mask
constexpr int kNameRoom = 32;                    // a dump file name
constexpr int kIntsPerLine = 11;                 // array entries before a line break
constexpr int kCorrPerLine = 5;                  // correlation entries before a line break
constexpr int kValuesPerLine = 6;                // scenario values before a line break
constexpr char kRule[] = "  int      iModifyRule = ZQ_REPLACE;\n";
// Each array closes with an extra -1. It keeps the initializer valid C when the vector is empty,
// and the element count in the generated call is passed separately, so the -1 is not counted as
// data.
constexpr char kEnd[] = "  -1\n  };\n";

// Without a record or its parameters the mask is 0, which turns the dumps off. Only the low eight
// bits count.
int mask_of(const SPData *d) { return d && d->spPam ? d->spPam->stoc_debug_mask & 0xff : 0; }

// The buffer must have kNameRoom bytes. With stem "addstoc", sample number 0 gives "addstoc.c" and
// 7 gives "addstoc07.c"; the remainder keeps the number to two digits.
void dump_name(const SPData *d, const char *stem, char *out) {
  if (d->sampleNumber <= 0)
    std::snprintf(out, kNameRoom, "%s.c", stem);
  else
    std::snprintf(out, kNameRoom, "%s%02d.c", stem, d->sampleNumber % 100);
}

// A null pointer or a count of zero or less becomes an empty vector, so optional arrays of the
// adders can be passed straight in.
template <typename T>
std::vector<T> vec(const T *p, int n) {
  return p && n > 0 ? std::vector<T>(p, p + n) : std::vector<T>();
}

template <typename T, typename Print>
void array(FILE *fp, const char *decl, const std::vector<T> &v, int per_line, Print print) {
  std::fprintf(fp, "%s = \n  {\n   ", decl);
  for (size_t k = 0; k < v.size(); ++k) {
    print(v[k]);
    // A per_line of 0 keeps all entries on one line, and testing it first avoids a remainder by
    // zero. With 11, the breaks follow entries 11, 22 and so on.
    if (per_line > 0 && (k + 1) % static_cast<size_t>(per_line) == 0) std::fputs("\n   ", fp);
  }
  std::fputs(kEnd, fp);
}

// The format is used as given at run time and must consume exactly one int; its text has to bring
// the separating comma.
void ints(FILE *fp, const char *decl, const std::vector<int> &v, const char *fmt, int per_line) {
  array(fp, decl, v, per_line, [&](int x) { std::fprintf(fp, fmt, x); });
}

void doubles(FILE *fp, const char *decl, const std::vector<double> &v, const char *fmt, int per_line) {
  array(fp, decl, v, per_line, [&](double x) { std::fprintf(fp, fmt, x); });
}

// The address of an element as the adders take it: (row, column) of a
// matrix core, the parameter (column -8) of an instruction core.
struct Address {
  // stv stays -1 for an element of a matrix core, which is also how the generated iStv reads
  // there.
  int row = 0, col = 0, stv = -1;
};

int address_of(const SPCore &c, int block, int pos, int kind, Address *a) {
  int row = 0, col = 0;
  if (int rc = ZOV_getOriginalIndex(&c, block, pos, kind, -1, &row, &col)) return rc;
  // For a parameter the column output carries its index, and no reordering has to be undone.
  // Parameter 4 becomes row 4, column SP_ADDR_SPAR, stv 4.
  if (kind == SP_ADDR_SPAR) {
    a->row = col, a->col = SP_ADDR_SPAR, a->stv = col;
    return 0;
  }
  // Row and column are still in core order here; the dump needs the order in which the model was
  // loaded, as that is what the pasted calls address.
  sp_to_loaded(&c, &row, &col);
  a->row = row, a->col = col, a->stv = -1;
  return 0;
}

// One block event in the adders' form.
struct BlockArrays {
  // The starts count from 0, and starts[nreal] is the number of elements. Realization i covers the
  // elements from starts[i] up to, but not including, starts[i + 1].
  int stage = 0, nreal = 0;
  std::vector<double> probs;           // [nreal]
  std::vector<int> starts;             // [nreal + 1]
  std::vector<int> rows, cols, stvs;   // per element (instruction core: stvs)
  std::vector<double> values;          // per element
};

// The two forms differ in a few formats: a block as the adder adds it, or
// as the list dump writes the stored block again.
struct BlockForm {
  // These strings are used as print formats: address takes one int, while stv takes an int, a
  // string and an int, in that order. A changed form must keep those arguments.
  const char *address;   // element of paiRows and paiCols
  bool address_marks;    // realization markers there (else a bare line break)
  const char *stv;       // element of paiStvs with its stage remark
  const char *off_stage; // the remark when the parameter's stage is not the event's
};
constexpr BlockForm kAddedForm{" %5d,", true, " %12d, /* %s istg=%d */", "??"};
constexpr BlockForm kListedForm{" %12d,", false, " %12d,/* %s istg=%d */", "(NA)"};
constexpr int kBlockPerLine = 10;  // probabilities and starts before a line break

// The realization of element e.
int realization_of(const BlockArrays &b, int e) {
  // Moves on while e lies at or past the next start, so empty realizations are skipped. With
  // starts {0, 2, 5}, element 1 belongs to realization 0 and elements 2 to 4 to realization 1.
  int i = 0;
  while (i + 1 < b.nreal && e >= b.starts[static_cast<size_t>(i) + 1]) ++i;
  return i;
}

// After element e (n = e + 1 elements written): the realization marker when
// n is a multiple of the element's realization size.
void realz_mark(FILE *fp, const BlockArrays &b, int e, bool text) {
  const int i = realization_of(b, e);
  const int size = b.starts[static_cast<size_t>(i) + 1] - b.starts[static_cast<size_t>(i)];
  // With equal sizes, as in starts {0, 2, 4}, the marker follows elements 1 and 3, the last of
  // each realization. The size test also guards the remainder. The text marker is a line comment
  // in the generated source, so its line break is needed before the next entry.
  if (size <= 0 || (e + 1) % size != 0) return;
  if (text)
    std::fprintf(fp, "// realz %d\n   ", i);
  else
    std::fputs("\n   ", fp);
}

void block_probs_starts(FILE *fp, const BlockArrays &b) {
  doubles(fp, "  double   padProb[]  ", b.probs, " %5g,", kBlockPerLine);
  std::fputs("  int      pakStart[]   = \n  {\n   ", fp);
  for (int i = 0; i < b.nreal; ++i) {
    std::fprintf(fp, " %5d,", b.starts[static_cast<size_t>(i)]);
    if ((i + 1) % kBlockPerLine == 0) std::fputs("\n   ", fp);
  }
  // The final start, the total, is written apart from the loop. Starts {0, 2, 5} print as 0, 2, 5
  // and then the closing -1.
  std::fprintf(fp, " %5d, -1\n  };\n", b.starts[static_cast<size_t>(b.nreal)]);
}

void block_addresses(FILE *fp, const BlockArrays &b, const BlockForm &f, bool instruction) {
  // An instruction core addresses elements by parameter. Both names must still be declared,
  // because the generated call lists them in either case.
  if (instruction) {
    std::fputs("  int      *paiRows   = NULL;  \n  int      *paiCols   = NULL;  \n", fp);
    return;
  }
  // Rows and columns are printed alike, and not through array(), because the realization markers
  // need the element's position.
  for (const auto &[decl, v] : {std::pair{"  int      paiRows[]   = \n  {\n   ", &b.rows},
                                std::pair{"  int      paiCols[]   = \n  {\n   ", &b.cols}}) {
    std::fputs(decl, fp);
    for (size_t e = 0; e < v->size(); ++e) {
      std::fprintf(fp, f.address, (*v)[e]);
      realz_mark(fp, b, static_cast<int>(e), f.address_marks);
    }
    std::fputs(kEnd, fp);
  }
}

// paiStvs of an instruction core, with the coefficient traces.
int block_params(FILE *fp, SPData *d, const BlockArrays &b, const BlockForm &f, CoefTrace &t,
                 std::vector<std::vector<int>> &lists) {
  // Besides printing, this fills one list per realization while tracing; block_values evaluates
  // those lists later, so it has to run after this.
  std::fputs("  int      paiStvs[]   = \n  {\n   ", fp);
  for (size_t e = 0; e < b.stvs.size(); ++e) {
    const int s = b.stvs[e];
    // Preset because a refused lookup leaves it untouched; the remark then shows -1.
    int stage = -1;
    ZOV_getStageByIstv(&d->core, s, &stage);
    d->linearSpParam = s;
    // The remark stays empty when the parameter belongs to the stage of the block, and otherwise
    // carries the mark of the form in use.
    std::fprintf(fp, f.stv, s, stage == b.stage ? "" : f.off_stage, stage);
    if (t.on())
      if (int rc = t.trace_param(s, &lists[static_cast<size_t>(realization_of(b, static_cast<int>(e)))])) return rc;
    realz_mark(fp, b, static_cast<int>(e), true);
  }
  std::fputs(kEnd, fp);
  return 0;
}

// padVals: with the coefficient work each value first takes its parameter's
// pushes, and each realization's coefficients are evaluated after it.
int block_values(FILE *fp, const BlockArrays &b, CoefTrace &t, const std::vector<std::vector<int>> &lists,
                 int first) {
  std::fputs("  double  padVals[]   = \n  {\n   ", fp);
  for (size_t e = 0; e < b.values.size(); ++e) {
    const int i = realization_of(b, static_cast<int>(e));
    // The values were appended as one run starting at first, so value e sits at first + e. The
    // redirect comes before the value is printed, which puts any trace of it ahead of the number.
    if (t.on())
      if (int rc = t.redirect(b.stvs[e], first + static_cast<int>(e))) return rc;
    std::fprintf(fp, " %12.6f,", b.values[e]);
    realz_mark(fp, b, static_cast<int>(e), true);
    // True at the last element of a realization: with starts {0, 2, 5}, after elements 1 and 4. By
    // then all parameters of the realization have been redirected to its values, which the
    // evaluation relies on.
    if (t.on() && static_cast<int>(e) + 1 == b.starts[static_cast<size_t>(i) + 1]) {
      t.evaluate(lists[static_cast<size_t>(i)]);
      std::fputs("\n\n", fp);
    }
  }
  std::fputs(kEnd, fp);
  return 0;
}

// Leaves the generated brace block open; block_body writes the rest and closes it.
void listed_block_head(FILE *fp, int number, const BlockArrays &b) {
  std::fprintf(fp, "\n\n{ // begin-block event %d of dist type %d (ZOV_srcDumpDiscreteBlocks)\n", number, SP_EVENT_BLOCK);
  std::fprintf(fp, "  int      errorcode   = %d;\n  int      iStage      = %d;\n", 0, b.stage);
  std::fprintf(fp, "  int      nRealzBlock= %d;\n%s", b.nreal, kRule);
}

// Writes everything after the head of a block, for both the added and the listed form. The steps
// depend on each other: append yields the position the values are redirected to, and block_params
// collects the lists that block_values evaluates.
int block_body(FILE *fp, SPData *d, const BlockArrays &b, const BlockForm &f) {
  const bool instruction = d->core.instruction();
  CoefTrace t(d, fp);
  block_probs_starts(fp, b);
  block_addresses(fp, b, f, instruction);
  std::vector<std::vector<int>> lists(static_cast<size_t>(b.nreal));
  int first = 0;
  if (instruction && t.on())
    if (int rc = t.append(b.values, &first)) return rc;
  // Parameters are written only when there is one for each value; otherwise the generated code
  // declares a null pointer so that the call still compiles.
  if (instruction && b.stvs.size() == b.values.size()) {
    if (int rc = block_params(fp, d, b, f, t, lists)) return rc;
  } else {
    std::fputs("  int      *paiStvs   = NULL;  \n", fp);
  }
  // block_values indexes the parameters and the lists by element when its trace is on, so the live
  // trace is passed only if both were filled. The trace built from nulls takes its place
  // otherwise.
  const bool work = instruction && t.on() && b.stvs.size() == b.values.size();
  CoefTrace none(nullptr, nullptr);
  if (int rc = block_values(fp, b, work ? t : none, lists, first)) return rc;
  std::fputs("  errorcode=ZQaddDiscreteBlocks(pModel,iStage,nRealzBlock,\n        padProb,pakStart,paiRows,paiCols,"
             "paiStvs,padVals,iModifyRule);\n",
             fp);
  std::fputs(src_text::kSrcErrorCheck, fp);
  std::fputs("} // end-block\n\n\n", fp);
  return 0;
}

// Flattens the stored realizations into one run of elements. The event must have a block
// distribution, and out must be fresh, since the element arrays are appended to.
int stored_block(const SPCore &c, const SPEvent &e, BlockArrays *out) {
  const SPBlockDist &b = *e.blockDist;
  out->stage = e.stage, out->nreal = b.nReal, out->probs = b.probs;
  // Starts with 0 and gains one entry after each realization, so realizations of 2 and 3 elements
  // give {0, 2, 5}. The printers read nreal + 1 entries, so reals has to match nReal.
  out->starts.assign(1, 0);
  for (const SPBlockRealization &r : b.reals) {
    for (int l = 0; l < r.n; ++l) {
      const size_t k = static_cast<size_t>(l);
      Address a;
      if (int rc = address_of(c, r.block[k], r.pos[k], r.kind[k], &a)) return rc;
      out->rows.push_back(a.row), out->cols.push_back(a.col), out->stvs.push_back(a.stv);
      out->values.push_back(r.values[k]);
    }
    out->starts.push_back(static_cast<int>(out->values.size()));
  }
  return 0;
}

int dump_blocks(SPData *d, FILE *fp) {
  const SPEventTree &ev = d->stoc;
  for (int i = 0; i < ev.numEvents; ++i) {
    const SPEvent &e = ev.events[static_cast<size_t>(i)];
    if (e.kind != SP_EVENT_BLOCK || !e.blockDist) continue;
    BlockArrays b;
    if (int rc = stored_block(d->core, e, &b)) return rc;
    // The number printed is the position in the event list, not a count of blocks.
    listed_block_head(fp, i, b);
    if (int rc = block_body(fp, d, b, kListedForm)) return rc;
  }
  return 0;
}

// padVals of an independent discrete event, with the coefficient work.
int indep_values(FILE *fp, SPData *d, int stv, const std::vector<double> &values) {
  CoefTrace t(d, fp);
  // Tracing needs a parameter index, which an element of a matrix core does not have.
  const bool work = t.on() && d->core.instruction();
  int first = 0;
  std::vector<int> list;
  // Done before the array is opened, because every redirect below needs the position where the
  // values were stored.
  if (work)
    if (int rc = t.append(values, &first)) return rc;
  std::fputs("  double   padVals[]   = \n  {\n   ", fp);
  for (size_t k = 0; k < values.size(); ++k) {
    std::fprintf(fp, " %12.6f, ", values[k]);
    if ((k + 1) % kIntsPerLine == 0) std::fputs("\n   ", fp);
    if (!work) continue;
    // Each value is traced and redirected in turn, while the evaluation waits until all values
    // have been written, as the event has a single parameter and a single list.
    if (int rc = t.trace_param(stv, &list)) return rc;
    if (int rc = t.redirect(stv, first + static_cast<int>(k))) return rc;
  }
  if (work) {
    t.evaluate(list);
    std::fputs("\n\n", fp);
  }
  std::fputs(kEnd, fp);
  return 0;
}

int dump_indeps(SPData *d, FILE *fp) {
  const SPEventTree &ev = d->stoc;
  int count = 0;
  for (int i = 0; i < ev.numEvents; ++i) {
    const SPEvent &e = ev.events[static_cast<size_t>(i)];
    if (e.kind != SP_EVENT_DISCRETE || !e.discrete) continue;
    const SPDiscreteDist &x = *e.discrete;
    Address a;
    if (int rc = address_of(d->core, x.block, x.pos, x.kind, &a)) return rc;
    // Counts discrete events only: if events 0 and 3 are discrete, their blocks are numbered 0 and
    // 1.
    std::fprintf(fp, "\n\n{// begin indep discrete event %d\n  int      errorcode = %d;\n", count++, 0);
    std::fprintf(fp, "  int      iRow      = %d;\n  int      jCol      = %d;\n", a.row, a.col);
    std::fprintf(fp, "  int      iStv      = %d; /* %s istg=%d */\n", a.stv, "", e.stage);
    std::fprintf(fp, "  int      nRealizations = %d;\n%s", x.n, kRule);
    if (int rc = indep_values(fp, d, a.stv, x.values)) return rc;
    // Values are declared before the probabilities, yet the call passes probabilities first. It
    // works by name, so the two orders need not agree.
    doubles(fp, "  double   padProbs[]  ", x.probs, " %12.6g, ", kIntsPerLine);
    std::fputs("\n  errorcode=ZQaddDiscreteIndep(pModel,iRow,jCol,\n        iStv,nRealizations,padProbs,padVals,"
               "iModifyRule);",
               fp);
    std::fputs(src_text::kSrcErrorCheck, fp);
    std::fputs("} // end indep event\n\n\n", fp);
  }
  return 0;
}

int dump_params(SPData *d, FILE *fp) {
  const SPEventTree &ev = d->stoc;
  for (int i = 0; i < ev.numEvents; ++i) {
    const SPEvent &e = ev.events[static_cast<size_t>(i)];
    // The distribution pointer alone selects the event; its kind is then written as the
    // distribution type of the call.
    if (!e.param) continue;
    const SPParamDist &p = *e.param;
    Address a;
    if (int rc = address_of(d->core, p.block, p.pos, p.kind, &a)) return rc;
    std::fprintf(fp, "\n\n{// begin indep parametric event\n  int      errorcode = %d;\n", 0);
    std::fprintf(fp, "  int      iRow      = %d;\n  int      jCol      = %d;\n", a.row, a.col);
    std::fprintf(fp, "  int      iStv      = %d;\n  int      nDistType = %d;\n", a.stv, e.kind);
    std::fprintf(fp, "  int      nParams   = %d;\n%s", p.nParams, kRule);
    doubles(fp, "  double   padParams[]  ", std::vector<double>(p.params, p.params + p.nParams), " %10g, ",
            kIntsPerLine);
    std::fputs("\n  errorcode=ZQaddParamDistIndep(pModel,iRow,jCol,\n        iStv,nDistType,nParams,padParams,"
               "iModifyRule);",
               fp);
    std::fputs(src_text::kSrcErrorCheck, fp);
    std::fputs("} // end indep event\n\n\n", fp);
  }
  return 0;
}

// The scalars of a scenario block.
struct ScenarioHead {
  // Filled by position with {j, parent, stage, prob}. Reordering the fields would exchange the
  // integers without an error from the compiler.
  int j, parent, stage;
  double prob;
};

void scenario_head(FILE *fp, const ScenarioHead &h, int n) {
  std::fprintf(fp, "\n\n{ // begin-scenario\n  int      errorcode   = %d;\n  int      jScenario   = %d;\n", 0, h.j);
  std::fprintf(fp, "  int      iParentScen = %d;\n  int      iStage      = %d;\n", h.parent, h.stage);
  std::fprintf(fp, "  double   dProb       = %g;\n%s  int      nElems      = %d;\n", h.prob, kRule, n);
}

void scenario_tail(FILE *fp) {
  std::fputs("  errorcode=ZQaddScenario(pModel,jScenario,iParentScen,\n       iStage,dProb,nElems,paiRows,paiCols,"
             "paiStvs,padVals,iModifyRule);\n",
             fp);
  std::fputs(src_text::kSrcErrorCheck, fp);
  std::fputs("} // end-scenario\n\n\n", fp);
}

// A scenario in the adder's form: parameters for an instruction core (or
// without rows and columns), rows and columns otherwise.
void scenario_block(FILE *fp, bool by_param, const ScenarioHead &h, const std::vector<int> &rows,
                    const std::vector<int> &cols, const std::vector<int> &stvs, const std::vector<double> &vals) {
  // The element count is taken from the values, so nElems agrees with the padVals written below.
  scenario_head(fp, h, static_cast<int>(vals.size()));
  if (by_param) {
    std::fputs("  int      *paiRows   = NULL;  \n  int      *paiCols   = NULL;  \n", fp);
    ints(fp, "  int      paiStvs[]  ", stvs, " %d, ", kIntsPerLine);
  } else {
    ints(fp, "  int      paiRows[]  ", rows, " %d, ", kIntsPerLine);
    ints(fp, "  int      paiCols[]  ", cols, " %d, ", kIntsPerLine);
    std::fputs("  int      *paiStvs   = NULL;  \n", fp);
  }
  doubles(fp, "  double  padVals[]  ", vals, " %10g, ", kValuesPerLine);
  scenario_tail(fp);
}

int dump_scenario(SPData *d, FILE *fp, int j) {
  const SPCore &c = d->core;
  int parent = 0, stage = 0, n = 0;
  double prob = 0;
  // Asked twice: this call passes no arrays and yields only the scalars and the number of
  // elements, by which the arrays for the second call are sized.
  if (int rc = ZOV_getScenario(&c, &d->stoc, j, &parent, &stage, &prob, &n, nullptr, nullptr, nullptr, nullptr,
                               nullptr))
    return rc;
  // A scenario without elements leaves no block in the dump and is not an error.
  if (n <= 0) return 0;
  const size_t N = static_cast<size_t>(n);
  std::vector<int> rows(N), cols(N), stvs(N);
  std::vector<double> vals(N);
  if (int rc = ZOV_getScenario(&c, &d->stoc, j, &parent, &stage, &prob, &n, rows.data(), cols.data(),
                               stvs.data(), vals.data(), nullptr))
    return rc;
  scenario_block(fp, c.instruction(), {j, parent, stage, prob}, rows, cols, stvs, vals);
  return 0;
}

int dump_scenarios(SPData *d, FILE *fp) {
  if (d->stoc.numScenarios <= 0) {
    std::fputs("\n // No explicit scenarios exist... ", fp);
    return 0;
  }
  // Scenarios are written in index order, and the first failure ends the dump with its code.
  for (int j = 0; j < d->stoc.numScenarios; ++j)
    if (int rc = dump_scenario(d, fp, j)) return rc;
  return 0;
}

int dump_chance(SPData *d, FILE *fp) {
  for (int k = 0; k < d->chance.numSets; ++k) {
    const SPChanceSet &s = d->chance.sets[static_cast<size_t>(k)];
    std::fprintf(fp, "\n\n{// begin chance constraint \n  int      errorcode = %d;\n  int      nCons     = %d;\n", 0,
                 s.nRows);
    std::fprintf(fp, "  double   dProb     = %g;\n  int      iSense    = %d;\n", s.prob, s.sense);
    std::fprintf(fp, "  double   dObjWeight= %g;\n", s.weight);
    // These row indices are printed as the set stores them, without passing through address_of.
    ints(fp, "  int    paiRows[]  ", s.rows, " %10d, ", kIntsPerLine);
    std::fputs("\n  errorcode=ZQaddChanceConstraint(pModel,iSense,nCons,paiRows,dProb,dObjWeight);", fp);
    std::fputs(src_text::kSrcErrorCheck, fp);
    std::fputs("} // end chance constraint\n\n\n", fp);
  }
  return 0;
}

}  // namespace

int ZOV_srcDumpTime(SPData *d, const char *name) {
  if (!d) return ZQERR_ILLEGAL_NULL_POINTER;
  // Opened for writing, so an earlier time dump of the same name is replaced.
  SrcOut f(name, "wt", true);
  FILE *fp = f.fp;
  if (!fp) return ZQERR_CANNOT_OPEN_FILE;
  const SPCore &c = d->core;
  std::fprintf(fp, "\n\n{ // begin time data\n  int      errorcode   = %s;\n  int      numStages   = %d;\n",
               "ZQERR_NO_ERROR", c.numStages);
  if (c.colStage.empty()) {
    std::fputs("\n // no time data or already in temporal order\n", fp);
    return 0;
  }
  std::fputs("\n  /* Stage indices of columns */\n", fp);
  // A line length of 0 puts the whole array on a single line, however many columns there are.
  ints(fp, "  int      colStages[]  ", c.colStage, " %d, ", 0);
  std::fputs("\n  /* Stage indices of rows */\n", fp);
  ints(fp, "  int      rowStages[]  ", c.rowStage, " %d, ", 0);
  // Its presence decides both whether the two parameter arrays are declared and which form of the
  // last call is written. The two must change together, or the call would name arrays that do not
  // exist.
  const SPSpar *sp = c.spar.get();
  if (sp) {
    // Only the first numSpars entries are taken, as that is the number of parameters in use.
    std::vector<int> stages(sp->sparStage.begin(), sp->sparStage.begin() + sp->numSpars);
    std::vector<double> values(sp->sparValue.begin(), sp->sparValue.begin() + sp->numSpars);
    std::fputs("\n  /* Stage indices of stochastic parameters */\n", fp);
    ints(fp, "  int      panSparStage[]  ", stages, " %d, ", 0);
    std::fputs("\n  /* Default values of stochastic parameters (optional)*/\n", fp);
    doubles(fp, "  double   padSparValue[]  ", values, " %10g, ", 0);
  }
  std::fputs("\n\n\n  /* Load stage data */\n", fp);
  // The order matters when the text is run: the loaders of column and row stages refuse until the
  // number of stages is set.
  for (const char *call : {"\n  errorcode=ZQsetNumStages(pModel,numStages);",
                           "\n  errorcode=ZQloadVariableStages(pModel,colStages);",
                           "\n  errorcode=ZQloadConstraintStages(pModel,rowStages);",
                           sp ? "\n  errorcode=ZQloadStocParData(pModel,panSparStage,padSparValue);"
                              : "\n  errorcode=ZQloadStocParData(pModel,NULL,NULL);"}) {
    std::fputs(call, fp);
    std::fputs(src_text::kSrcErrorCheck, fp);
  }
  std::fputs("\n} // end time data\n\n\n", fp);
  std::fflush(fp);
  return 0;
}

int ZOV_dumpSrc(SPData *d) {
  if (!d) return ZQERR_ILLEGAL_NULL_POINTER;
  const int mask = mask_of(d);
  char name[kNameRoom];
  // The core dump applies to instruction cores only and needs the model; in other cases the bit is
  // passed over without an error.
  if ((mask & kMaskCore) && d->core.instruction() && d->model) {
    dump_name(d, "addcore", name);
    if (int rc = sp_dump_instr_fixed(d->model, name)) return rc;
  }
  if (mask & kMaskTime) {
    dump_name(d, "addtime", name);
    if (int rc = ZOV_srcDumpTime(d, name)) return rc;
  }
  if (mask & kMaskStoc) {
    dump_name(d, "addstoc", name);
    // Opened and closed at once just to create or empty the file. The functions that append would
    // otherwise add to the text of an earlier run. It also reports a file that cannot be opened
    // before any item is added.
    FILE *fp = sp_open_fixed(name, "wt");
    if (!fp) return ZQERR_CANNOT_OPEN_FILE;
    std::fclose(fp);
  }
  return 0;
}

int ZOV_srcDumpEventList(SPData *d) {
  if (!d) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!(mask_of(d) & kMaskStoc)) return 0;
  char name[kNameRoom];
  dump_name(d, "addstoc", name);
  // Appends, so the listing follows whatever was already written to the file.
  SrcOut f(name, "a", true);
  if (!f.fp) return ZQERR_CANNOT_OPEN_FILE;
  // The parts share one signature, which lets them stand in one list. They run in this order, and
  // the first error stops the rest while the text written so far remains.
  for (auto part : {dump_blocks, dump_indeps, dump_params, dump_scenarios, dump_chance})
    if (int rc = part(d, f.fp)) return rc;
  return 0;
}

int ZOV_srcDumpSampleSizes(SPData *d, const int *sizes) {
  if (!d || !sizes) return ZQERR_ILLEGAL_NULL_POINTER;
  // Sampled copies are refused, even with the mask clear, which is why the unnumbered file name
  // below can be fixed.
  if (d->sampleNumber > 0) return ZQERR_INTERNAL_ERROR;
  if (!(mask_of(d) & kMaskStoc)) return 0;
  SrcOut f("addstoc.c", "a", true);
  FILE *fp = f.fp;
  if (!fp) return ZQERR_CANNOT_OPEN_FILE;
  if (const SPCorrMatrix *m = d->corrMatrix.get()) {
    std::fprintf(fp, "\n\n{/* Correlation structure */\n  int   errorcode         = 0;   \n");
    // The parameters exist at this point, because mask_of answers 0 without them and the function
    // would have returned.
    std::fprintf(fp, "  int   CorrelType        = %d;  \n", d->spPam->stoc_correlation_type);
    std::fprintf(fp, "  int   nDim = %d;\n  int   TargetQCnonzeros = %d;\n", m->dim, m->nnz);
    ints(fp, "  int   TargetQCvarndx1[]  ", m->first, " %10d, ", kCorrPerLine);
    ints(fp, "  int   TargetQCvarndx2[]  ", m->second, " %10d, ", kCorrPerLine);
    doubles(fp, "  double TargetQCcoef[]  ", m->values, " %10g, ", kCorrPerLine);
    std::fputs("\n  errorcode = ZQloadCorrelationMatrix(pModel,nDim,CorrelType,\n    TargetQCnonzeros,TargetQCvarndx2,"
               "TargetQCvarndx1,TargetQCcoef);\n",
               fp);
    std::fputs(src_text::kSrcErrorCheck, fp);
    std::fputs("} \n\n", fp);
  }
  std::fprintf(fp, "\n\n{/* Sample sizes per stage */\n  int   errorcode         = 0;   \n");
  // The caller's array must hold one size for each stage of the core.
  ints(fp, "  int   panSampleSize[]  ", std::vector<int>(sizes, sizes + d->core.numStages), " %10d, ", kIntsPerLine);
  std::fputs("\n  errorcode=ZQloadSampleSizes(pModel,panSampleSize);\n", fp);
  std::fputs(src_text::kSrcErrorCheck, fp);
  std::fputs("} \n\n", fp);
  return 0;
}

// ---------------------------------------------------------------------------
// Items as they are added: appended to the stoc dump before the adder adds
// them (2002 when the dump cannot be opened; the adder then fails with it).

namespace {

// A null core answers false, so the dumpers that test it can return early.
bool asks_stoc(const SPCore *core) { return core && mask_of(core->spData) & kMaskStoc; }

int open_stoc_dump(const SPData *d, FILE **fp) {
  char name[kNameRoom];
  // Opened for appending, so each added item lands after the earlier ones. The caller owns the
  // file it receives.
  dump_name(d, "addstoc", name);
  *fp = sp_open_fixed(name, "a");
  return *fp ? 0 : ZQERR_CANNOT_OPEN_FILE;
}

// Closes the file on every way out, including an error in the middle of a block. It must not be
// copied, since both copies would close the same file.
struct Appended {
  FILE *fp = nullptr;
  ~Appended() {
    if (fp) std::fclose(fp);
  }
};


}  // namespace

int ZOV_srcDumpDiscreteIndepEvent(const SPCore *core, const SPEventTree *ev, int row, int col, int stv, int n,
                                  const double *probs, const double *values) {
  if (!core || !ev) return ZQERR_ILLEGAL_NULL_POINTER;
  // Answering 0 when no dump is wanted lets the adder go on as if the item had been written.
  if (!asks_stoc(core)) return 0;
  Appended a;
  if (int rc = open_stoc_dump(core->spData, &a.fp)) return rc;
  // Stays -1 for a matrix core, and also when the lookup refuses the parameter.
  int stage = -1;
  if (core->instruction()) ZOV_getStageByIstv(core, stv, &stage);
  FILE *fp = a.fp;
  std::fprintf(fp, "\n\n{// begin indep discrete event %d\n  int      errorcode = %d;\n", ev->numDiscrete, 0);
  std::fprintf(fp, "  int      iRow      = %d;\n  int      jCol      = %d;\n", row, col);
  std::fprintf(fp, "  int      iStv      = %d; /* %s istg=%d */\n", stv, "", stage);
  std::fprintf(fp, "  int      nRealizations = %d;\n%s", n, kRule);
  // The head is already in the file by now, so a failure of the coefficient work leaves the block
  // unfinished and passes its code to the adder.
  if (int rc = indep_values(fp, core->spData, stv, vec(values, n))) return rc;
  doubles(fp, "  double   padProbs[]  ", vec(probs, n), " %12.6g, ", kIntsPerLine);
  std::fputs("\n  errorcode=ZQaddDiscreteIndep(pModel,iRow,jCol,\n        iStv,nRealizations,padProbs,padVals,"
             "iModifyRule);",
             fp);
  std::fputs(src_text::kSrcErrorCheck, fp);
  std::fputs("} // end indep event\n\n\n", fp);
  return 0;
}

int ZOV_srcDumpParamDistIndepEvent(const SPCore *core, const SPEventTree *ev, int row, int col, int stv, int type,
                                   int nparams, const double *params) {
  if (!core || !ev) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!asks_stoc(core)) return 0;
  Appended a;
  if (int rc = open_stoc_dump(core->spData, &a.fp)) return rc;
  FILE *fp = a.fp;
  std::fprintf(fp, "\n\n{// begin indep parametric event\n  int      errorcode = %d;\n", 0);
  std::fprintf(fp, "  int      iRow      = %d;\n  int      jCol      = %d;\n", row, col);
  std::fprintf(fp, "  int      iStv      = %d;\n  int      nDistType = %d;\n", stv, type);
  std::fprintf(fp, "  int      nParams   = %d;\n%s", nparams, kRule);
  // An absent parameter array prints as an array holding only the closing -1.
  doubles(fp, "  double   padParams[]  ", vec(params, nparams), " %10g, ", kIntsPerLine);
  std::fputs("\n  errorcode=ZQaddParamDistIndep(pModel,iRow,jCol,\n        iStv,nDistType,nParams,padParams,"
             "iModifyRule);",
             fp);
  std::fputs(src_text::kSrcErrorCheck, fp);
  std::fputs("} // end indep parametric event\n\n\n", fp);
  return 0;
}

// Writes the opening of a listed block up to its starts, into a file the caller owns and closes.
// The number must name a block event, because stored_block reads its block distribution.
int sp_write_listed_block_head(FILE *fp, const SPData *d, int number) {
  const SPEvent &e = d->stoc.events[static_cast<size_t>(number)];
  BlockArrays b;
  if (int rc = stored_block(d->core, e, &b)) return rc;
  listed_block_head(fp, number, b);
  block_probs_starts(fp, b);
  return 0;
}

int ZOV_srcDumpDiscreteBlockEvent(const SPCore *core, const SPEventTree *ev, int stage, int nreal,
                                  const double *probs, const int *starts, const int *rows, const int *cols,
                                  const int *stvs, const double *values) {
  if (!core || !ev) return ZQERR_ILLEGAL_NULL_POINTER;
  // Without realizations or starts there is nothing to print, and starts[nreal] is read below.
  if (!asks_stoc(core) || nreal <= 0 || !starts) return 0;
  Appended a;
  if (int rc = open_stoc_dump(core->spData, &a.fp)) return rc;
  FILE *fp = a.fp;
  BlockArrays b;
  const int total = starts[nreal] - starts[0];
  b.stage = stage, b.nreal = nreal, b.probs = vec(probs, nreal);
  // Rebased to begin at 0, with the element arrays taken from the same offset. Starts {4, 6, 9}
  // become {0, 2, 5}, and five elements are read from position 4 on.
  for (int i = 0; i <= nreal; ++i) b.starts.push_back(starts[i] - starts[0]);
  const bool instruction = core->instruction();
  // Rows and columns are taken together or not at all, as an element needs both to be addressed.
  if (!instruction && rows && cols) b.rows = vec(rows + starts[0], total), b.cols = vec(cols + starts[0], total);
  if (instruction && stvs) b.stvs = vec(stvs + starts[0], total);
  // The null test has to come before the offset is added, because vec could no longer recognise a
  // null pointer afterwards.
  b.values = vec(values ? values + starts[0] : nullptr, total);
  std::fprintf(fp, "\n\n{ // begin-block %d of dist type %d (ZOV_srcDumpDiscreteBlockEvent) \n", ev->numEvents,
               SP_EVENT_BLOCK);
  std::fprintf(fp, "  int      errorcode   = %d;\n  int      iStage      = %d;\n", 0, stage);
  std::fprintf(fp, "  int      nRealzBlock     = %d;\n%s", nreal, kRule);
  return block_body(fp, core->spData, b, kAddedForm);
}

int ZOV_srcDumpScenarioEvent(const SPCore *core, const SPEventTree *ev, int j, int parent, int stage, int n,
                             double prob, const int *rows, const int *cols, const int *stvs, const double *values) {
  if (!core || !ev) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!asks_stoc(core)) return 0;
  Appended a;
  if (int rc = open_stoc_dump(core->spData, &a.fp)) return rc;
  FILE *fp = a.fp;
  // Without both rows and columns the parameter form is written, even for a matrix core. Arrays
  // left out by the caller reach the printer as empty vectors.
  scenario_block(fp, core->instruction() || !rows || !cols, {j, parent, stage, prob}, vec(rows, n), vec(cols, n),
                 vec(stvs, n), vec(values, n));
  return 0;
}

int ZOV_srcDumpScenarioRealz(const SPCore *core, FILE *fp, int j, int parent, int stage, double prob,
                             const SPBlockRealization *lists) {
  if (!core) return ZQERR_ILLEGAL_NULL_POINTER;
  // Standard output serves when no file is given. The file is flushed at the end but not closed,
  // as it belongs to the caller.
  if (!fp) fp = stdout;
  if (!core->instruction()) {
    std::fputs("\n// Turn on DEBUG_SAVE_ROWCOL.\n", fp);
    return ZQERR_INTERNAL_ERROR;
  }
  if (!lists) return ZQERR_ILLEGAL_NULL_POINTER;
  int n = 0;
  // lists must hold one entry per stage. Lengths 2, 0 and 3 give nElems = 5, which matches the two
  // arrays below, as both walk the lists in the same order.
  for (int t = 0; t < core->numStages; ++t) n += lists[t].n;
  scenario_head(fp, {j, parent, stage, prob}, n);
  std::fputs("  int      *paiRows   = NULL;  \n  int      *paiCols   = NULL;  \n", fp);
  std::fputs("  int      paiStvs[]   = \n  {\n   ", fp);
  for (int t = 0; t < core->numStages; ++t)
    for (int k = 0; k < lists[t].n; ++k) {
      // The stored position is printed directly as the parameter index, which is why only an
      // instruction core is accepted above.
      std::fprintf(fp, " %d, ", lists[t].pos[static_cast<size_t>(k)]);
      // The line break counts entries within a stage, so the count starts again with each list.
      if ((k + 1) % kIntsPerLine == 0) std::fputs("\n   ", fp);
    }
  std::fputs(kEnd, fp);
  std::fputs("  double  padVals[]   = \n  {\n   ", fp);
  for (int t = 0; t < core->numStages; ++t)
    for (int k = 0; k < lists[t].n; ++k) {
      std::fprintf(fp, " %10g, ", lists[t].values[static_cast<size_t>(k)]);
      if ((k + 1) % kValuesPerLine == 0) std::fputs("\n   ", fp);
    }
  std::fputs(kEnd, fp);
  scenario_tail(fp);
  std::fflush(fp);
  return 0;
}

int ZOV_srcDumpChanceSet(SPData *d, int sense, int nrows, const int *rows, double prob, double weight) {
  if (!d) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!(mask_of(d) & kMaskStoc)) return 0;
  Appended a;
  // Opened through the record itself, since this function receives no core. The chance set is
  // written from the arguments, so it does not have to be stored yet.
  if (int rc = open_stoc_dump(d, &a.fp)) return rc;
  FILE *fp = a.fp;
  std::fprintf(fp, "\n\n{// begin chance constraint \n  int      errorcode = %d;\n  int      nCons     = %d;\n", 0,
               nrows);
  std::fprintf(fp, "  double   dProb     = %g;\n  int      iSense    = %d;\n", prob, sense);
  std::fprintf(fp, "  double   dObjWeight= %g;\n", weight);
  ints(fp, "  int    paiRows[]  ", vec(rows, nrows), " %10d, ", kIntsPerLine);
  std::fputs("\n  errorcode=ZQaddChanceConstraint(pModel,iSense,nCons,paiRows,dProb,dObjWeight);", fp);
  std::fputs(src_text::kSrcErrorCheck, fp);
  std::fputs("} // end chance constraint\n\n\n", fp);
  return 0;
}
