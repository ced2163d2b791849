// Complete linear relaxations of a one-argument function over an interval
// built from tangent and secant rows: bow cuts for a function of one
// curvature (tangents at both ends, at the current point and spread between,
// and the secant), the envelopes of a function whose curvature changes once,
// and the unit secants between consecutive integers of an integer argument,
// which hold at every integer point.
#include <algorithm>
#include <cmath>
#include <vector>

#include "global/envelope/envelope.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"

namespace {

constexpr int kMaxBisections = 100;
// Intervals at most this many margins wide get only the end and middle
// tangents.
constexpr double kSpreadWidths = 10;

// A tangent at p when f and f' can be evaluated there; *ok tells.
int tangent_at(ZQmodel *model, int y, int list, int x, int start, int end, double p, char type,
               bool *ok) {
  double f = 0, d = 0;
  *ok = false;
  if (int rc = envelope_eval(model, list, x, start, end, p, &f, &d))
    return envelope_missing(rc) ? 0 : rc;
  *ok = true;
  Instruction &st = *model->instr;
  return BuildTangentCons(st.con, st.nums, y, x, type, envelope_flttol(model), p, f, d);
}

// One end of the bow: its tangent and the secant's point there. `inner` is
// where the end moves when f cannot be differentiated at it.
int bow_end(ZQmodel *model, int y, int list, int x, int start, int end, double at, double inner,
            char type, double *used, double *fsec, bool *have_sec) {
  bool ok = false;
  if (int rc = tangent_at(model, y, list, x, start, end, at, type, &ok)) return rc;
  *used = at;
  if (ok) {
    *have_sec = envelope_eval(model, list, x, start, end, at, fsec, nullptr) == 0;
    return 0;
  }
  double f = 0;
  const int rc = envelope_eval(model, list, x, start, end, at, &f, nullptr);
  if (rc && !envelope_missing(rc)) return rc;
  *have_sec = rc == 0;
  *fsec = f;
  *used = inner;
  return tangent_at(model, y, list, x, start, end, inner, type, &ok);
}

int secant(ZQmodel *model, int y, int list, int x, int start, int end, double a, double b,
           char type, double margin) {
  double fa = 0, fb = 0;
  int rc = envelope_eval(model, list, x, start, end, a, &fa, nullptr);
  if (!rc) rc = envelope_eval(model, list, x, start, end, b, &fb, nullptr);
  if (rc) return envelope_missing(rc) ? 0 : rc;
  Instruction &st = *model->instr;
  return BuildSecantCons(st.con, st.nums, y, x, type, margin, envelope_flttol(model), a, fa, b, fb);
}

bool integer_var(const ZQmodel *model, int x) {
  const VariableTable &v = model->instr->vars;
  return x >= 0 && x < v.count && int_type_ok(v.types[static_cast<size_t>(x)]);
}

}  // namespace

int BuildBowCuts(ZQmodel *model, int y, int list, int x, int start, int end, double margin,
                 double lo, double hi, int secant_flag, int convex, int levels) {
  const char ttype = convex == 1 ? 'G' : 'L', stype = convex == 1 ? 'L' : 'G';
  if (margin > hi - lo) return 0;
  double left = lo, right = hi, fl = 0, fr = 0;
  bool sl = false, sr = false;
  if (int rc = bow_end(model, y, list, x, start, end, lo, (1 - margin) * lo + margin * hi, ttype,
                       &left, &fl, &sl))
    return rc;
  if (int rc = bow_end(model, y, list, x, start, end, hi, (1 - margin) * hi + margin * left, ttype,
                       &right, &fr, &sr))
    return rc;
  // The middle tangent: at the current point when it lies well inside, else
  // at the middle (a tangent outside the interval need not bound f in it).
  double m = model->instr->vars.start[static_cast<size_t>(x)];
  if (!(m > left + margin && m < right - margin)) m = (left + right) / 2;
  bool ok = false;
  if (int rc = tangent_at(model, y, list, x, start, end, m, ttype, &ok)) return rc;
  if (right - left > kSpreadWidths * margin)
    if (int rc = BuildTangentBnds(model, model, y, list, x, start, left, m, right, end, ttype,
                                  levels, 0))
      return rc;
  if (secant_flag && sl && sr) {
    Instruction &st = *model->instr;
    if (int rc = BuildSecantCons(st.con, st.nums, y, x, stype, margin, envelope_flttol(model), lo,
                                 fl, hi, fr))
      return rc;
  }
  if (integer_var(model, x))
    return BuildIntLnrPwsCuts(model, y, list, x, start, end, margin, lo, hi, 0, convex, levels);
  return 0;
}

int FindBndTang(ZQmodel *model, int list, int x, int start, int end, int side, double c,
                double lo, double hi, int kind, double *tp, double *ep, double *fe, double *m) {
  const double box = envelope_boxtol(model), flt = envelope_flttol(model);
  const double e = side == 1 ? hi : lo, d = side == 1 ? lo : hi;
  double f_e = 0, f_d = 0, s_d = 0;
  if (int rc = envelope_eval(model, list, x, start, end, e, &f_e, nullptr)) return rc;
  if (int rc = envelope_eval(model, list, x, start, end, d, &f_d, &s_d)) return rc;
  double w = d, slope = (f_e - f_d) / (e - d);
  const double L = f_d + s_d * (e - d);
  const bool chord = !(c > lo && c < hi) || (kind == 1 && L - f_e > flt) ||
                     (kind != 1 && f_e - L > flt);
  if (!chord) {
    double a = side == 1 ? lo : c, b = side == 1 ? c : hi, fw = f_d, sw = s_d;
    for (int n = 0; b - a > box && n < kMaxBisections; ++n) {
      const double g = (a + b) / 2;
      double fg = 0, sg = 0;
      if (int rc = envelope_eval(model, list, x, start, end, g, &fg, &sg)) return rc;
      const double T = fg + sg * (e - g);
      const bool ok = kind == 1 ? f_e - T > flt : T - f_e > flt;
      if (ok) w = g, fw = fg, sw = sg;
      if (ok == (side == 1)) a = g;
      else b = g;
    }
    slope = (f_e - (fw + sw * (c - w))) / (e - c);
  }
  *tp = w, *ep = e, *fe = f_e, *m = slope;
  return 0;
}

namespace {

// Records the envelope part in the model's convex-function list. The list
// is kept by the relaxation, which is not built yet: nothing is recorded now.
int record_convex_part(ZQmodel *, int /*row*/, int /*len*/, int /*part*/, int /*y*/, int /*x*/,
                       int /*shape*/, double /*c*/, double /*w*/) {
  return 0;
}

}  // namespace

int BuildConvexcaveEnvlp(ZQmodel *model, int y, int list, int row, int x, int start, double lo,
                         double hi, double c, int end, int shape, int parts) {
  const VariableTable &v = model->instr->vars;
  if (x < 0 || x >= v.count) return 0;
  const double L = v.lb[static_cast<size_t>(x)], U = v.ub[static_cast<size_t>(x)];
  const double box = envelope_boxtol(model);
  const bool first_convex = shape == 0 || shape == 2;
  for (int part = 1; part >= 0; --part) {
    if ((part == 1 && parts < 0) || (part == 0 && parts > 0)) continue;
    const int side = (part == 1) == first_convex ? 1 : 0;
    double w = 0, e = 0, fe = 0, m = 0;
    const int rc = FindBndTang(model, list, x, start, end, side, c, lo, hi, part, &w, &e, &fe, &m);
    if (rc && !envelope_missing(rc)) return rc;
    if (rc) continue;
    if (int r = record_convex_part(model, row, end - start, part, y, x, shape, c, w)) return r;
    const bool below = (part == 1) == first_convex;  // the bow lies on [L, w]
    if (int r = BuildBowCuts(model, y, list, x, start, end, box, below ? L : w, below ? w : U, 0,
                             part, 1))
      return r;
  }
  return 0;
}

int BuildIntLnrPwsCuts(ZQmodel *model, int y, int list, int x, int start, int end, double margin,
                       double lo, double hi, int secant_flag, int convex, int levels) {
  const VariableTable &v = model->instr->vars;
  if (x < 0 || x >= v.count) return 0;
  const char ctype = convex == 1 ? 'G' : 'L', stype = convex == 1 ? 'L' : 'G';
  const double flt = envelope_flttol(model);
  double il = int_part(lo, flt);
  const double ih = int_part(hi, flt), ix = int_part(v.start[static_cast<size_t>(x)], flt);
  const bool continuous = v.types[static_cast<size_t>(x)] == 'C';
  // A continuous argument inside one unit: only the ordinary secant holds
  // (an equality with the chord would cut off the curve between its ends).
  if ((il == ih || (ih - il <= 1 && hi - lo <= 1 && hi == std::floor(hi))) && hi - lo >= margin &&
      continuous)
    return secant(model, y, list, x, start, end, lo, hi, stype, margin);
  if (il < lo && lo <= il + 1 && hi >= il + 1) il += 1;
  auto unit = [&](double a) { return secant(model, y, list, x, start, end, a, a + 1, ctype, margin); };
  if (ih > il)
    if (int rc = unit(il)) return rc;
  if (il + 1 < ih)
    if (int rc = unit(ih - 1)) return rc;
  if (il < ix - 1 && ih > ix + 1) {
    if (int rc = unit(ix - 1)) return rc;
    if (int rc = unit(ix)) return rc;
  }
  if (ih - il >= 2)
    if (int rc = BuildIntLnrPwsBnds(model, model, y, list, x, start, il, ix, ih, end, ctype,
                                    levels, 0))
      return rc;
  if (secant_flag) {
    const bool whole = continuous || ih - il <= 0;
    return secant(model, y, list, x, start, end, whole ? lo : il, whole ? hi : ih, stype, margin);
  }
  return 0;
}

int BuildIntLnrPwsBnds(ZQmodel *model, ZQmodel *, int y, int list, int x, int start, double lo,
                       double avoid, double hi, int end, char type, int levels, int mode) {
  if (x < 0 || x >= model->instr->vars.count || hi - lo <= 1 || levels < 0 || levels > 20) return 0;
  const double box = envelope_boxtol(model), flt = envelope_flttol(model);
  const int n = 1 << levels;
  const double v = mode == 1 ? 0.05 : 0.0;
  std::vector<double> grid;
  for (int k = n - 1; k >= 1; --k) {
    const double g = int_part((lo * k * (1 - v) + (n - k * (1 - v)) * hi) / n, flt);
    if (std::fabs(g - avoid) > box) grid.push_back(g);
  }
  std::sort(grid.begin(), grid.end());
  grid.erase(std::unique(grid.begin(), grid.end()), grid.end());
  // Beside each grid point the unit secants on the side away from the
  // avoid point (the current point's own secants are written by the caller).
  for (double V : grid) {
    if (!(lo + 1 < V && V < hi - 1)) continue;
    if (V - 1 > lo && V - 1 > avoid)
      if (int rc = secant(model, y, list, x, start, end, V - 1, V, type, box)) return rc;
    if (V + 1 < hi && V + 1 < avoid)
      if (int rc = secant(model, y, list, x, start, end, V, V + 1, type, box)) return rc;
  }
  return 0;
}

int AddIntPwsCuts(ZQmodel *target, ZQmodel *eval, int list, int start, int end, double *point,
                  double lo, double hi, int y, int x, int sense) {
  const char ctype = sense == 1 ? 'G' : 'L';
  const double flt = envelope_flttol(eval);
  const double ix = int_part(point[x], flt);
  const VariableTable &tv = target->instr->vars;
  if (ix < lo || ix > hi || x < 0 || x >= tv.count || !int_type_ok(tv.types[static_cast<size_t>(x)]))
    return 0;
  double il = int_part(lo, flt);
  const double ih = int_part(hi, flt);
  if (il < lo && lo <= il + 1 && il + 1 <= hi) il += 1;
  if (!(il < ix - 1 && ih > ix + 1)) return 0;
  const double saved = point[x];
  double f[3] = {0, 0, 0};
  int rc = 0;
  for (int k = 0; k < 3 && !rc; ++k) {
    point[x] = ix - 1 + k;
    rc = exec_instruct(eval, 1, list, -1, 0, start, end, point, nullptr, nullptr, &f[k], nullptr,
                       nullptr, nullptr, false);
  }
  point[x] = saved;
  if (rc) return envelope_missing(rc) ? 0 : rc;
  Instruction &st = *target->instr;
  for (double slope : {f[1] - f[0], f[2] - f[1]}) {
    const int rows = st.con.nrows;
    if ((rc = BuildTangentCons(st.con, st.nums, y, x, ctype, flt, ix, f[1], slope))) return rc;
    if (st.con.nrows == rows + 1)
      if ((rc = AddTangentCons(target, y, x, ctype, flt, ix, f[1], slope))) return rc;
  }
  return 0;
}
