// The model-data source writers behind ZQwriteSrcFile: the model's linear,
// integer, quadratic-constraint, cone, set and semicontinuous data written
// as a C, VB or Lua program fragment that declares every array with its
// values and makes one load call per section, so that pasted into a host
// program holding `pModel` it rebuilds the model. The layout is fixed text
// (comment lines, declarations, load calls), the same for every model, so
// that written programs compare line by line. The C program appends the
// semidefinite blocks after it is closed. The data are read compacted: a
// column's entries are written without the gaps that edits may leave.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/structured_data.h"
#include "stoch/src_arrays.h"
#include "stoch/src_output.h"
#include "stoch/src_writer.h"
#include "tarvo.h"

namespace {

using namespace src_text;

// ---------------------------------------------------------------------------
// Sections.

constexpr char kDoubleEnd[] = "  -1.0\n  };\n";  // C: double arrays of the LP and QCP sections
constexpr char kIntEnd[] = "  -1\n  };\n";       // C: cone and set types, SC doubles
constexpr char kCharEnd[] = "  0\n  };\n";       // C: constraint and variable types

// The matrix without gaps: starts, lengths, coefficients and rows.
struct Matrix {
  std::vector<int> beg, len, rows;
  std::vector<double> coef;
};

Matrix compact_matrix(const ZQmodel *m) {
  Matrix a;
  a.beg.push_back(0);
  for (int j = 0; j < m->nvars; ++j) {
    const int b = m->acol_beg[j], n = m->acol_len ? m->acol_len[j] : m->acol_beg[j + 1] - b;
    for (int k = b; k < b + n; ++k) a.rows.push_back(m->arow[k]), a.coef.push_back(m->acoef[k]);
    a.len.push_back(n);
    a.beg.push_back(static_cast<int>(a.rows.size()));
  }
  return a;
}

void lp_declarations(const Out &o, const ZQmodel *m) {
  const bool min = m->objsense == ZQ_MIN;
  if (o.lang == Lang::C) {
    std::fprintf(o.fp, "\n  int     errorcode = %d;\n  int     nCons = %d;\n  int     nVars = %d;", 0, m->ncons, m->nvars);
    std::fprintf(o.fp, "\n  int     dObjSense = %s;\n  double  dObjConst = %.16g;", min ? "ZQ_MIN" : "ZQ_MAX",
                 m->objconst);
  } else if (o.lang == Lang::VB) {
    std::fputs("\n  Dim     errorcode as Integer\n  Dim     nCons as Integer\n  Dim     nVars as Integer", o.fp);
    std::fputs("\n  Dim     dObjSense as String\n  Dim     dObjConst as Double", o.fp);
    std::fprintf(o.fp, "\n  errorcode = %d\n  nCons = %d\n  nVars = %d", 0, m->ncons, m->nvars);
    std::fprintf(o.fp, "\n  dObjSense = %s\n  dObjConst = %.16g", min ? "tarvo.ZQ_MIN" : "tarvo.ZQ_MAX", m->objconst);
  } else {
    std::fprintf(o.fp, "\n  local      errorcode = %d;\n  local     nCons = %d;\n  local     nVars = %d;", 0,
                 m->ncons, m->nvars);
    std::fprintf(o.fp, "\n  local     dObjSense = %d;\n  local     dObjConst = %.16g;", m->objsense, m->objconst);
  }
}

void lp_section(const Out &o, const ZQmodel *m) {
  o.put("\n\n{ // begin LP data\n", "\n\n''' begin LP data\n", "\n\n -- begin LP data\n");
  comment(o, "\n//////// Model sizes, objective sense and constant");
  lp_declarations(o, m);
  comment(o, "\n//////// Objective coefficients");
  doubles(o, "padC", m->cost, m->nvars, kDoubleEnd);
  comment(o, "\n//////// RHS values");
  doubles(o, "padB", m->rhs, m->ncons, kDoubleEnd);
  comment(o, "\n//////// Constraint types");
  chars(o, "pszConTypes", m->contype, m->ncons, kCharEnd);
  const Matrix a = compact_matrix(m);
  const int nnz = static_cast<int>(a.rows.size());
  comment(o, "\n////////  Total nonzeros in A matrix");
  std::fprintf(o.fp, o.pick("\n  int     nAnnz = %d;", "\n  Dim     nAnnz as Integer\n  nAnnz = %d",
                            "\n  local     nAnnz = %d;"),
               nnz);
  comment(o, "\n////////  Column offset");
  ints(o, "paiAcols", a.beg.data(), m->nvars + 1);
  comment(o, "\n////////  Column counts");
  ints(o, "panAcols", a.len.data(), m->nvars);
  comment(o, "\n////////  A coeff");
  doubles(o, "padAcoef", a.coef.data(), nnz, kDoubleEnd);
  comment(o, "\n///////// Row indices");
  ints(o, "paiArows", a.rows.data(), nnz);
  comment(o, "\n//////// Lower bounds");
  doubles(o, "padL", m->lb, m->nvars, kDoubleEnd);
  comment(o, "\n//////// Upper bounds");
  doubles(o, "padU", m->ub, m->nvars, kDoubleEnd);
  comment(o, "\n//////// Load LP data");
  o.put("\n   errorcode = ZQloadLPData(pModel,\n               nCons,nVars,dObjSense,dObjConst,padC,padB,\n"
        "               pszConTypes,nAnnz,paiAcols,panAcols,padAcoef,paiArows,padL,padU);"
        "\n   if (errorcode) return errorcode;",
        "\n   errorcode = Tarvo.ZQloadLPData(pModel, _\n               nCons,nVars,dObjSense,dObjConst,padC,padB, _\n"
        "               pszConTypes,nAnnz,paiAcols,panAcols,padAcoef,paiArows,padL,padU)"
        "\n   Call CheckErr(env, errorcode)",
        "\n   errorcode = pModel:loadLPData(\n               dObjSense,dObjConst,padC,padB,\n"
        "               pszConTypes,nAnnz,paiAcols,panAcols,padAcoef,paiArows,padL,padU);"
        "\n   if (errorcode) then return errorcode; end");
  o.put("\n} // end LP/QP/CONE data\n\n\n", "\n'' end LP/QP/CONE data\n\n\n", "\n -- end LP/QP/CONE data\n\n\n");
}

void integer_section(const Out &o, const ZQmodel *m) {
  o.put("\n\n{ // begin INTEGER data\n", "\n\n'' begin INTEGER data\n", "\n\n -- begin INTEGER data\n");
  if (m->vartype) {
    comment(o, "\n////////  Variable type");
    if (o.lang == Lang::C) std::fprintf(o.fp, "\n  int     errorcode = %d;", 0);
    chars(o, "pszVarTypes", m->vartype, m->nvars, kCharEnd);
    o.put("\n   errorcode = ZQloadVarType(pModel,pszVarTypes);\n   if (errorcode) return errorcode;",
          "\n   errorcode = Tarvo.ZQloadVarType(pModel,pszVarTypes)\n   Call CheckErr(env, errorcode)",
          "\n   errorcode = pModel:loadVarType(pszVarTypes);\n   if (errorcode) then return errorcode; end");
  }
  o.put("\n} // end INTEGER data\n\n\n", "\n'' end INTEGER data\n\n", "\n -- end INTEGER data\n\n\n");
}

// The count line of a structured section: C and Lua declare the error code too.
void count_line(const Out &o, const char *name, int n, const char *vb_end) {
  if (o.lang == Lang::C)
    std::fprintf(o.fp, "\n  int     errorcode = %d;\n  int     %s = %d;", 0, name, n);
  else if (o.lang == Lang::VB)
    std::fprintf(o.fp, "\n  Dim     %s as Integer\n  %s = %d%s", name, name, n, vb_end);
  else
    std::fprintf(o.fp, "\n  local     errorcode = %d;\n  local     %s = %d;", 0, name, n);
}

void qcp_section(const Out &o, ZQmodel *m) {
  o.put("\n\n{ // begin QCP data\n", "\n\n'' begin QCP data\n", "\n\n -- begin QCP data\n");
  const int n = m->nqc_nnz;
  if (n > 0) {
    const size_t N = static_cast<size_t>(n);
    std::vector<int> rows(N), c1(N), c2(N);
    std::vector<double> v(N);
    ZQgetQCData(m, rows.data(), c1.data(), c2.data(), v.data());
    comment(o, "\n/// QCP data \n");
    count_line(o, "QCnonzeros", n, "");
    comment(o, "\n///////// QCP Row indices");
    ints(o, "QCrowndx", rows.data(), n);
    comment(o, "\n///////// QCP Col1 indices");
    ints(o, "QCcolndx1", c1.data(), n);
    comment(o, "\n///////// QCP Col2 indices");
    ints(o, "QCcolndx2", c2.data(), n);
    comment(o, "\n///////// QCP values");
    doubles(o, "QCcoef", v.data(), n, kDoubleEnd);
    o.put("\n errorcode = ZQloadQCData(pModel,QCnonzeros,QCrowndx,QCcolndx1,QCcolndx2,QCcoef);"
          "\n   if (errorcode) return errorcode;",
          "\n errorcode = Tarvo.ZQloadQCData(pModel,QCnonzeros,QCrowndx,QCcolndx1,QCcolndx2,QCcoef)"
          "\n   Call CheckErr(env, errorcode)",
          "\n errorcode = pModel:loadQCData(QCrowndx,QCcolndx1,QCcolndx2,QCcoef);"
          "\n   if (errorcode) then return errorcode; end");
  }
  o.put("\n} // end QCP data\n\n\n", "\n'' end QCP data\n\n\n", "\n -- end QCP data\n\n\n");
}

// Members of grouped data (cones, sets) without gaps: begins and columns.
struct Groups {
  std::vector<int> beg, cols;
};

Groups compact_groups(int n, const int *beg, const int *cnt, const int *cols) {
  Groups g;
  g.beg.push_back(0);
  for (int k = 0; k < n; ++k) {
    const int b = beg[k], c = cnt ? cnt[k] : beg[k + 1] - b;
    g.cols.insert(g.cols.end(), cols + b, cols + b + c);
    g.beg.push_back(static_cast<int>(g.cols.size()));
  }
  return g;
}

void cone_section(const Out &o, const ZQmodel *m) {
  o.put("\n\n{ // begin CONE data\n", "\n\n'' begin CONE data\n", "\n\n -- begin CONE data\n");
  const int n = m->ncones;
  if (n > 0) {
    const Groups g = compact_groups(n, m->cone_beg, m->cone_cnt, m->cone_col);
    comment(o, "\n/// CONE data \n");
    count_line(o, "nCone", n, ";");
    comment(o, "\n///////// Cone type");
    chars(o, "pszConeTypes", m->cone_type, n, kIntEnd);
    comment(o, "\n///////// CONE column begin offset");
    ints(o, "paiConebegcone", g.beg.data(), n + 1);
    comment(o, "\n///////// CONE column indices");
    ints(o, "paiConecols", g.cols.data(), g.beg[static_cast<size_t>(n)]);
    // The loader takes the power-cone exponents between the types and the
    // begins; a model without them passes a null array.
    if (m->cone_alpha) {
      comment(o, "\n///////// CONE exponents");
      doubles(o, "padConeAlpha", m->cone_alpha, n, kDoubleEnd);
      o.put("\n errorcode = ZQloadConeData(pModel,nCone,pszConeTypes,padConeAlpha,"
            "paiConebegcone,paiConecols);\n if (errorcode) return errorcode;",
            "\n   errorcode = Tarvo.ZQloadConeData(pModel,nCone,pszConeTypes,padConeAlpha,"
            "paiConebegcone,paiConecols)\n   Call CheckErr(env, errorcode)",
            "\n errorcode = pModel:loadConeData(nCone,pszConeTypes,padConeAlpha,"
            "paiConebegcone,paiConecols);\n if (errorcode) then return errorcode; end");
    } else {
      o.put("\n errorcode = ZQloadConeData(pModel,nCone,pszConeTypes,NULL,paiConebegcone,"
            "paiConecols);\n if (errorcode) return errorcode;",
            "\n   errorcode = Tarvo.ZQloadConeData(pModel,nCone,pszConeTypes,Nothing,"
            "paiConebegcone,paiConecols)\n   Call CheckErr(env, errorcode)",
            "\n errorcode = pModel:loadConeData(nCone,pszConeTypes,nil,paiConebegcone,"
            "paiConecols);\n if (errorcode) then return errorcode; end");
    }
  }
  o.put("\n} // end CONE data\n\n\n", "\n'' end CONE data\n\n\n", "\n -- end CONE data\n\n\n");
  std::fflush(o.fp);
}

void cardinalities(const Out &o, const ZQmodel *m) {
  comment(o, "\n///////// SETS CARDNUM ");
  if (m->set_card)
    ints(o, "paiCARDnum", m->set_card, m->nsets);
  else
    o.put("\n  int  *paiCARDnum= NULL;\n", "", "\n  local  paiCARDnum= nil;\n");
}

void sets_section(const Out &o, const ZQmodel *m) {
  o.put("\n\n{ // begin SETS data\n", "\n\n'' begin SETS data\n", "\n\n -- begin SETS data\n");
  const int n = m->nsets;
  if (n > 0) {
    const Groups g = compact_groups(n, m->set_beg, m->set_cnt, m->set_col);
    comment(o, "\n/// SET data \n");
    count_line(o, "nSETS", n, "");
    comment(o, "\n///////// SETS type");
    chars(o, "pszSETStype", m->set_type, n, kIntEnd);
    comment(o, "\n///////// SETS column begin offset");
    ints(o, "paiSETSbegcol", g.beg.data(), n + 1);
    cardinalities(o, m);
    comment(o, "\n///////// SETS column indices");
    ints(o, "paiSETScols", g.cols.data(), g.beg[static_cast<size_t>(n)]);
    o.put("\n errorcode = ZQloadSETSData(pModel,nSETS,pszSETStype,paiCARDnum,paiSETSbegcol,paiSETScols);"
          "\n if (errorcode) return errorcode;",
          "\n errorcode = Tarvo.ZQloadSETSData(pModel,nSETS,pszSETStype,paiCARDnum,paiSETSbegcol,paiSETScols)"
          "\n Call CheckErr(env, errorcode)",
          "\n errorcode = pModel:loadSETSData(nSETS,pszSETStype,paiCARDnum,paiSETSbegcol,paiSETScols);"
          "\n if (errorcode) then return errorcode; end");
  }
  o.put("\n} // end SETS data\n\n\n", "\n'' end SETS data\n\n\n", "\n -- end SETS data\n\n\n");
}

// The VB form of the semicontinuous upper bounds, written whatever the data.
void vb_sc_upper(const Out &o, const std::vector<double> &ub) {
  std::fputs("\n  Dim     padU as Double() = new Double() _\n  { _\n", o.fp);
  for (size_t k = 0; k < ub.size(); ++k) {
    std::fprintf(o.fp, " %.16g, ", ub[k]);
    if ((k + 1) % kSrcPerLine == 0) std::fputs(" _\n   ", o.fp);
  }
  std::fputs("  -1 _\n  } _\n", o.fp);
}

void sc_section(const Out &o, const ZQmodel *m) {
  o.put("\n\n{ // begin SC data\n", "\n\n'' begin SC data\n", "\n\n -- begin SC data\n");
  const int n = m->nsc;
  if (n > 0) {
    std::vector<double> ub;
    for (int k = 0; k < n; ++k) ub.push_back(m->ub[m->sc_col[k]]);
    comment(o, "\n/// SC data \n");
    count_line(o, "nSC", n, ";");
    comment(o, "\n///////// SC vars");
    ints(o, "paiVars", m->sc_col, n);
    comment(o, "\n///////// SC LB");
    doubles(o, "padL", m->sc_lb, n, kIntEnd);
    comment(o, "\n///////// SC UB");
    if (o.lang == Lang::VB)
      vb_sc_upper(o, ub);
    else
      doubles(o, "padU", ub.data(), n, kIntEnd);
    o.put("\n errorcode = ZQloadSemiContData(pModel,nSC,paiVars,padL,padU);\n if (errorcode) return errorcode;",
          "\n errorcode = Tarvo.ZQloadSemiContData(pModel,nSC,paiVars,padL,padU)\n Call CheckErr(env, errorcode)",
          "\n errorcode = pModel:loadSemiContData(nSC,paiVars,padL,padU);\n if (errorcode) then return errorcode; end");
  }
  o.put("\n} // end SC data\n\n\n", "\n'' end SC data\n\n\n", "\n -- end SC data\n\n\n");
}

void header(const Out &o) {
  o.put("\n/**** Generated by ZQwriteSrcFile (mode=+1). \nReady to #include from samples/c/ex_src ****/ \n",
        "\n'''''' Generated by ZQwriteSrcFile (mode=+1).     \n'''''' Ready to copy/paste into samples/dotnet/vb \n",
        "\n--Generated by ZQwriteSrcFile (mode=+1). \n");
}

int write_model_data(ZQmodel *m, const char *name, int mask, Lang lang) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  {
    SrcOut out(name, "wt", false);
    if (!out.fp) return model_fail(m, ZQERR_CANNOT_OPEN_FILE);
    const Out o{out.fp, lang};
    header(o);
    if (mask & SRC_LP) lp_section(o, m);
    if (mask & SRC_INTEGER) integer_section(o, m);
    if (mask & SRC_QCP) qcp_section(o, m);
    if (mask & SRC_CONE) cone_section(o, m);
    if (mask & SRC_SETS) sets_section(o, m);
    if (mask & SRC_SC) sc_section(o, m);
    std::fflush(out.fp);
  }
  // The semidefinite blocks follow in the same file; a model without them
  // (or a file that cannot be reopened) leaves the program as it is.
  if (lang == Lang::C && (mask & SRC_POSD) && m->nPOSD > 0) ZQI_writePOSDDataSrc(m, name, "at");
  return 0;
}

}  // namespace

int ZOV_srcDumpModelDataCC(ZQmodel *model, const char *name, int mask) {
  return write_model_data(model, name, mask, Lang::C);
}

int ZOV_srcDumpModelDataVB(ZQmodel *model, const char *name, int mask) {
  return write_model_data(model, name, mask, Lang::VB);
}

int ZOV_srcDumpModelDataLua(ZQmodel *model, const char *name, int mask) {
  return write_model_data(model, name, mask, Lang::Lua);
}

int ZOV_srcDumpModelData(ZQmodel *model, const char *name, int mask, int lang) {
  if (lang <= SRC_LANG_C) return ZOV_srcDumpModelDataCC(model, name, mask);
  if (lang == SRC_LANG_VB) return ZOV_srcDumpModelDataVB(model, name, mask);
  if (lang == SRC_LANG_LUA) return ZOV_srcDumpModelDataLua(model, name, mask);
  return model ? model_fail(model, ZQERR_NOT_SUPPORTED) : ZQERR_NOT_SUPPORTED;
}

extern "C" ZQ_API int ZQwriteSrcFile(ZQmodel *model, const char *name, int mask, int lang) {
  if (!model || !name) return ZQERR_ILLEGAL_NULL_POINTER;
  if (mask < 0) mask = SRC_ALL_SECTIONS;
  try {
    if (mask & SRC_MODEL_DATA) return ZOV_srcDumpModelData(model, name, mask, lang);
    if (mask & SRC_INSTRUCTIONS) return ZOV_srcDumpModelInstr(model, name, lang);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  return 0;
}
