// The operators that make individuals: the initial population (the two
// boundary points, the injected seeds, random points), seeds given by a
// caller or by a solve of the owner model with its integers fixed, the
// crossovers (simulated binary and two blend forms for continuous genes,
// two-point for bit strings) and the mutations (polynomial for continuous
// genes, bit flips for integers). Fixed variables keep their genes.
#include <algorithm>
#include <cmath>

#include "model/model_access.h"
#include "stoch/ga/ga.h"
#include "tarvo.h"

namespace {

// Fills and changes the gene vectors of individuals: continuous genes sit in cont, integer genes
// as 0/1 digits in bits. The boundary, random, crossover and mutation operators write only these
// two, so XSPGA_DecodeIndiv has to run before an individual's ints are read. The seed path goes
// further: XSPGA_InitIndivOpt solves for the continuous part and passes it to XSPGA_InitIndiv,
// which loads, decodes and evaluates. Individuals must come in with their vectors already sized.
// The counters are shared between threads, hence the atomic updates.
double u01(RG *rg) { return ZQgetDoubleRV(rg); }

void boundary(GAInstance *ga, GAIndividual *x, bool upper) {
  for (int i = 0; i < ga->nCont; ++i)
    x->cont[static_cast<size_t>(i)] = upper ? ga->contUb[static_cast<size_t>(i)] : ga->contLb[static_cast<size_t>(i)];
  for (int i = 0; i < ga->nInt; ++i)
    std::fill(x->bits[static_cast<size_t>(i)].begin(), x->bits[static_cast<size_t>(i)].end(), upper ? 1 : 0);
}

// GA_FIXED is tested as a bit, so a variable may carry other flags beside it.
bool fixed_cont(const GAInstance *ga, int i) { return ga->contFlags[static_cast<size_t>(i)] & GA_FIXED; }
bool fixed_int(const GAInstance *ga, int i) { return ga->intFlags[static_cast<size_t>(i)] & GA_FIXED; }

void log_parameters(GAInstance *ga) {
  if (ga->printLevel <= 0) return;
  XSPGA_Log(ga, 1, "\nGA parameters...");
  XSPGA_Log(ga, 1, "\n Random number generator seed = %d", ga->seedParam);
  XSPGA_Log(ga, 1, "\n Population size = %d", ga->popSize);
  XSPGA_Log(ga, 1, "\n Number of generations = %d", ga->nGen);
  if (ga->nCont > 0) {
    XSPGA_Log(ga, 1, "\n Probability of crossover for continuous variables = %g", ga->cxProb);
    XSPGA_Log(ga, 1, "\n Probability of mutation for continuous variables = %g", ga->cmProb);
  }
  if (ga->nInt > 0) {
    XSPGA_Log(ga, 1, "\n Probability of crossover for integer variables = %g", ga->ixProb);
    XSPGA_Log(ga, 1, "\n Probability of mutation for integer variables = %g", ga->imProb);
  }
  XSPGA_Log(ga, 1, "\n Crossover spreading factor = %g", ga->xSpread);
  XSPGA_Log(ga, 1, "\n Mutation spreading factor = %g", ga->mSpread);
  XSPGA_Log(ga, 1, "\n Print level = %d", ga->printLevel);
  XSPGA_Log(ga, 1, "\n");
  XSPGA_Log(ga, 1, "\nGenerating initial population...\n");
}

// Simulated binary crossover with the spread of the working bounds.
double beta_q(double a, double u, double eta) {
  // The two cases meet at u = 1/a, where both give 1: below it the children move towards each
  // other, above it they spread apart. With a in [1, 2) and u at most 1, the divisor 2 - u * a
  // stays positive.
  return u <= 1.0 / a ? std::pow(u * a, 1.0 / (eta + 1)) : std::pow(1.0 / (2.0 - u * a), 1.0 / (eta + 1));
}

// With probability 1 - cxProb the children are plain copies of the parents. Otherwise each gene is
// recombined with even odds and copied if not, while contCrossovers grows by one for the pair, not
// for each gene.
int sbx(GAInstance *ga, RG *rg, const GAIndividual *p1, const GAIndividual *p2, GAIndividual *c1, GAIndividual *c2) {
  if (u01(rg) > ga->cxProb) {
    c1->cont = p1->cont, c2->cont = p2->cont;
    return 0;
  }
#pragma omp atomic
  ++ga->counters->contCrossovers;
  const double eta = ga->xSpread;
  for (int i = 0; i < ga->nCont; ++i) {
    const size_t k = static_cast<size_t>(i);
    const double a1 = p1->cont[k], a2 = p2->cont[k];
    // Nearly equal parents are copied because the bounded branch divides by y2 - y1. The flag is
    // tested first, so a fixed gene draws no random number, and changing the flags shifts the
    // random sequence for the genes after it.
    if (fixed_cont(ga, i) || u01(rg) > 0.5 || std::fabs(a1 - a2) <= ga->tolZero) {
      c1->cont[k] = a1, c2->cont[k] = a2;
      continue;
    }
    const double y1 = std::min(a1, a2), y2 = std::max(a1, a2), yl = ga->contLb[k], yu = ga->contUb[k];
    const double u2 = u01(rg);
    double x1 = 0, x2 = 0;
    // With no bound on either side there is nothing to fit the spread to, so one b serves both
    // children and they lie symmetric about the parents' midpoint. A variable with just one
    // infinite bound takes the other branch.
    if (yl <= -ga->inf && yu >= ga->inf) {
      const double b = u2 < 0.5 ? std::pow(2 * u2, 1 / (eta + 1)) : u2 > 0.5 ? std::pow(1 / (2 * (1 - u2)), 1 / (eta + 1)) : 1;
      x1 = 0.5 * ((y1 + y2) - b * std::fabs(y2 - y1)), x2 = 0.5 * ((y1 + y2) + b * std::fabs(y2 - y1));
    } else {
      // Here b is the spread at which the lower child would land on yl. With parents 2 and 4, yl =
      // 0 and eta = 1, b is 3 and a is 2 - 1/9 = 1.889; u2 = 0.5 then gives q = 0.972 and x1 =
      // 2.028, while u2 near 1 gives q near 3 and x1 near 0.
      double b = 1 + 2 * (y1 - yl) / (y2 - y1);
      // Parents within their bounds give b >= 1, so a negative b means that a gene lies outside
      // them. The children are only partly written when this error is returned.
      if (b < 0) return ZQERR_INTERNAL_ERROR;
      double a = 2 - std::pow(b, -(eta + 1));
      double q = beta_q(a, u2, eta);
      if (std::isnan(q) || !std::isfinite(a)) return ZQERR_INTERNAL_ERROR;
      x1 = 0.5 * ((y1 + y2) - q * (y2 - y1));
      // The same u2 serves the upper child, but its spread is fitted to yu, so the two children
      // need not be symmetric about the midpoint.
      b = 1 + 2 * (yu - y2) / (y2 - y1);
      if (b < 0) return ZQERR_INTERNAL_ERROR;
      a = 2 - std::pow(b, -(eta + 1));
      q = beta_q(a, u2, eta);
      if (std::isnan(q) || !std::isfinite(a)) return ZQERR_INTERNAL_ERROR;
      x2 = 0.5 * ((y1 + y2) + q * (y2 - y1));
      x1 = std::clamp(x1, yl, yu), x2 = std::clamp(x2, yl, yu);
    }
    // x1 is the lower child by construction; the random swap keeps c1 from getting the low value
    // each time.
    if (u01(rg) <= 0.5) c1->cont[k] = x2, c2->cont[k] = x1;
    else c1->cont[k] = x1, c2->cont[k] = x2;
  }
  return 0;
}

// The two blend crossovers: children drawn from the parents' interval
// widened by alpha (and beta beyond the second parent).
int blend(GAInstance *ga, RG *rg, const GAIndividual *p1, const GAIndividual *p2, GAIndividual *c1, GAIndividual *c2,
          bool ab) {
#pragma omp atomic
  ++ga->counters->contCrossovers;
  for (int i = 0; i < ga->nCont; ++i) {
    const size_t k = static_cast<size_t>(i);
    const double a1 = p1->cont[k], a2 = p2->cont[k];
    if (fixed_cont(ga, i)) {
      c1->cont[k] = a1, c2->cont[k] = a2;
      continue;
    }
    double lo = 0, w = 0;
    if (!ab) {
      const double u1 = u01(rg), u2 = u01(rg);
      // The interval grows by blxa times its length at both ends: parents 2 and 6 with blxa = 0.5
      // give d = 2, lo = 0 and w = 8. Equal parents give w = 0, and both children repeat them.
      const double l = std::min(a1, a2), h = std::max(a1, a2), d = ga->blxa * (h - l);
      lo = l - d, w = std::fabs(h + d - lo);
      c1->cont[k] = lo + u1 * w, c2->cont[k] = lo + u2 * w;
    } else {
      const double d = std::fabs(a2 - a1);
      // blxa widens the side of the first parent and blxb that of the second, whichever is larger.
      // With a1 = 6, a2 = 2, blxa = 0.5 and blxb = 0.25, d is 4 and the children are drawn from 1
      // to 8.
      const double l = a2 > a1 ? a1 - ga->blxa * d : a2 - ga->blxb * d;
      const double h = a2 > a1 ? a2 + ga->blxb * d : a1 + ga->blxa * d;
      const double u1 = u01(rg), u2 = u01(rg);
      c1->cont[k] = l + u1 * (h - l), c2->cont[k] = l + u2 * (h - l);
    }
    // The widened interval can reach past the working bounds, so draws beyond them end up on the
    // bound itself.
    c1->cont[k] = std::clamp(c1->cont[k], ga->contLb[k], ga->contUb[k]);
    c2->cont[k] = std::clamp(c2->cont[k], ga->contLb[k], ga->contUb[k]);
  }
  return 0;
}

void two_point(GAInstance *ga, RG *rg, const GAIndividual *p1, const GAIndividual *p2, GAIndividual *c1,
               GAIndividual *c2) {
  // Each integer variable is crossed on its own with probability ixProb, so intCrossovers counts
  // variables, not pairs. Both children first get a full copy of their parent, which is why a
  // skipped variable needs no further work.
  for (int i = 0; i < ga->nInt; ++i) {
    const size_t k = static_cast<size_t>(i);
    const int b = ga->bitCount[k];
    const std::vector<int> &b1 = p1->bits[k], &b2 = p2->bits[k];
    std::copy(b1.begin(), b1.end(), c1->bits[k].begin());
    std::copy(b2.begin(), b2.end(), c2->bits[k].begin());
    // The test on b also keeps b - 1 from becoming a negative upper limit in the draws below.
    if (fixed_int(ga, i) || b == 0 || u01(rg) > ga->ixProb) continue;
#pragma omp atomic
    ++ga->counters->intCrossovers;
    int lo = ZQgetInt32RV(ga->rg, 0, b - 1), hi = ZQgetInt32RV(ga->rg, 0, b - 1);
    if (lo > hi) std::swap(lo, hi);
    for (int j = lo; j < hi; ++j) c1->bits[k][static_cast<size_t>(j)] = b2[static_cast<size_t>(j)], c2->bits[k][static_cast<size_t>(j)] = b1[static_cast<size_t>(j)];
  }
}

}  // namespace

// Equal bounds give exactly that value. The bounds must be finite, since an infinite range gives
// no usable gene. The new individual is neither decoded nor evaluated here.
int XSPGA_InitIndivRandom(GAInstance *ga, RG *rg, GAIndividual *x) {
  if (!x) return ZQERR_ILLEGAL_NULL_POINTER;
  for (int i = 0; i < ga->nCont; ++i) {
    const size_t k = static_cast<size_t>(i);
    x->cont[k] = ga->contLb[k] + u01(rg) * (ga->contUb[k] - ga->contLb[k]);
  }
  for (int i = 0; i < ga->nInt; ++i)
    for (int &bit : x->bits[static_cast<size_t>(i)]) bit = u01(rg) <= 0.5 ? 0 : 1;
  return 0;
}

int XSPGA_InitPopul(GAInstance *ga, GAPopulation *pop) {
  log_parameters(ga);
  if (!ga->eval) return ZQERR_USER_FUNCTION_NOT_SET;
  const int P = ga->popSize;
  boundary(ga, &pop->ind[0], false);
  if (P > 1) boundary(ga, &pop->ind[1], true);
  // Slots 0 and 1 belong to the boundary points, so at most P - 2 seeds fit. With P = 5 and 4
  // seeds, S is 3, slots 2 to 4 take them and no random point is drawn; with P = 1 both loops
  // below are skipped.
  const int S = std::min(ga->nSeeds, std::max(P - 2, 0));
  for (int s = 0; s < S; ++s)
    if (int rc = XSPGA_CloneIndiv(ga, &ga->seed->ind[static_cast<size_t>(s)], &pop->ind[static_cast<size_t>(s) + 2])) return rc;
  if (ga->printLevel > 0) XSPGA_Log(ga, 1, "\n Injected seed chromosomes = %d", ga->nSeeds);
  for (int i = 2 + S; i < P; ++i)
    if (int rc = XSPGA_InitIndivRandom(ga, ga->rg, &pop->ind[static_cast<size_t>(i)])) return rc;
  pop->generation = 0;
  return 0;
}

int XSPGA_InitIndiv(GAInstance *ga, GAPopulation *pop, GAIndividual *x, const double *cont, int **bits) {
  if (!x) return ZQERR_ILLEGAL_NULL_POINTER;
  if (ga->nInt > 0 && !bits) {
    XSPGA_Log(ga, 1, "\nError: expecting integer vector, found NULL.");
    return ZQERR_ILLEGAL_NULL_POINTER;
  }
  if (ga->nInt > 0 && ga->bitCount.empty()) {
    XSPGA_Log(ga, 1, "\nError: expecting chromosome vector, found NULL.");
    return ZQERR_ILLEGAL_NULL_POINTER;
  }
  if (ga->nCont > 0 && !cont) {
    XSPGA_Log(ga, 1, "\nError: expecting continuous vector, found NULL.");
    return ZQERR_ILLEGAL_NULL_POINTER;
  }
  for (int i = 0; i < ga->nCont; ++i) {
    const size_t k = static_cast<size_t>(i);
    const double lo = ga->contLb[k], up = ga->contUb[k];
    // A value outside the bounds becomes the midpoint, not the nearest bound: with bounds 0 and
    // 10, 12 turns into 5. NaN fails both comparisons and goes the same way.
    x->cont[k] = cont[i] >= lo && cont[i] <= up ? cont[i] : lo + (up - lo) * 0.5;
  }
  // The caller's arrays are as long as the instance's bit counts; each is
  // copied and cleared for the next seed.
  int total = 0;
  for (int i = 0; i < ga->nInt; ++i) {
    const int b = ga->bitCount[static_cast<size_t>(i)];
    if (!bits[i] && b > 0) return ZQERR_ILLEGAL_NULL_POINTER;
    for (int j = 0; j < b; ++j) x->bits[static_cast<size_t>(i)][static_cast<size_t>(j)] = bits[i][j], bits[i][j] = 0;
    total += b;
  }
  // This check follows the copy, so when it fails x has already changed and the caller's arrays
  // are already cleared.
  if (total != ga->totalBits) return ZQERR_ERROR_IN_INPUT;
  // Decoding comes first so that the ints match the new bits when the individual is evaluated.
  if (int rc = XSPGA_DecodeIndiv(ga, x)) return rc;
  if (int rc = XSPGA_EvalIndiv(ga, pop, x)) return rc;
  if (ga->printLevel > 0)
    XSPGA_Log(ga, 1, "\nLoaded seed chromosome %d.. obj: %g, pinf: %.1e (best: %g, worst:%g)", ga->nSeeds, x->objs[0],
              x->infeas, pop ? pop->bestObj : 0.0, pop ? pop->worstObj : 0.0);
  return 0;
}

// Fixes the integer columns at the values decoded from genes, solves the owner model for the rest
// and loads both parts through XSPGA_InitIndiv, which also clears the genes array it is given.
// Null genes stand for bit strings of zeros.
int XSPGA_InitIndivOpt(GAInstance *ga, GAPopulation *pop, GAIndividual *x, int **genes) {
  ZQmodel *M = ga->model;
  if (!M || (ga->nCont > 0 && ga->pointBuf.empty())) return ZQERR_ILLEGAL_NULL_POINTER;
  std::vector<double> cont(static_cast<size_t>(ga->nCont), 0.0), ints(static_cast<size_t>(ga->nInt), 0.0);
  std::vector<std::vector<int>> own;
  std::vector<int *> ptr;
  if (!genes) {
    // At least one element is kept per variable, so data() is not null even for a gene without
    // bits. own and ptr are the storage behind genes and must live until XSPGA_InitIndiv has read
    // it.
    for (int i = 0; i < ga->nInt; ++i) own.emplace_back(static_cast<size_t>(std::max(ga->bitCount[static_cast<size_t>(i)], 1)), 0);
    for (auto &v : own) ptr.push_back(v.data());
    genes = ptr.data();
  }
  int rc = 0;
  bool fixed = false;
  // The owner's integer bounds as they are, to be given back after the solve.
  std::vector<double> lo0(static_cast<size_t>(ga->nInt)), up0(static_cast<size_t>(ga->nInt));
  for (int i = 0; i < ga->nInt; ++i) {
    const int j = ga->intCol[static_cast<size_t>(i)];
    lo0[static_cast<size_t>(i)] = M->lb[j], up0[static_cast<size_t>(i)] = M->ub[j];
  }
  if (ga->nInt > 0) {
    rc = XSPGA_DecodeBinaryGenes(ga, genes, ints.data());
    if (!rc) rc = ZQmodifyLowerBounds(M, ga->nInt, ga->intCol.data(), ints.data());
    if (!rc) rc = ZQmodifyUpperBounds(M, ga->nInt, ga->intCol.data(), ints.data());
    // Set even after a failed call, because the lower bounds may have changed already and must be
    // given back.
    fixed = true;
  }
  int status = 0;
  if (!rc) rc = ZQoptimize(M, 0, &status);
  // Any other status is not an error: cont stays at zero and the seed is still built, with
  // XSPGA_InitIndiv moving each zero that lies outside its bounds to the midpoint.
  if (!rc && (status == 1 || status == 2 || status == 3 || status == 4 || status == 5 || status == 8)) {
    rc = ZQgetPrimalSolution(M, ga->pointBuf.data());
    for (int i = 0; !rc && i < ga->nCont; ++i) cont[static_cast<size_t>(i)] = ga->pointBuf[static_cast<size_t>(ga->contCol[static_cast<size_t>(i)])];
  }
  if (!rc) rc = XSPGA_InitIndiv(ga, pop, x, cont.data(), genes);
  // The integer columns get back the bounds they had, not the working
  // bounds (which would turn an infinite bound into a finite one).
  if (fixed) {
    ZQmodifyLowerBounds(M, ga->nInt, ga->intCol.data(), lo0.data());
    ZQmodifyUpperBounds(M, ga->nInt, ga->intCol.data(), up0.data());
  }
  return rc;
}

// A method of -1 selects the default, simulated binary for continuous genes and two-point for
// bits. An unsupported integer method is noticed only after the continuous genes are written, so
// the children must not be used after an error.
int XSPGA_DoCrossOver(GAInstance *ga, RG *rg, const GAIndividual *p1, const GAIndividual *p2, GAIndividual *c1,
                      GAIndividual *c2) {
  if (!p1 || !p2 || !c1 || !c2) return ZQERR_ILLEGAL_NULL_POINTER;
  if (ga->nCont > 0) {
    int rc = 0;
    switch (ga->cxMethod) {
      case -1:
      case ZQ_GA_CROSS_SBX: rc = sbx(ga, rg, p1, p2, c1, c2); break;
      case ZQ_GA_CROSS_BLXA: rc = blend(ga, rg, p1, p2, c1, c2, false); break;
      case ZQ_GA_CROSS_BLXAB: rc = blend(ga, rg, p1, p2, c1, c2, true); break;
      default: return ZQERR_NOT_SUPPORTED;
    }
    if (rc) return rc;
  }
  if (ga->nInt > 0) {
    if (ga->ixMethod != -1 && ga->ixMethod != ZQ_GA_CROSS_TWOPOINT) return ZQERR_NOT_SUPPORTED;
    two_point(ga, rg, p1, p2, c1, c2);
  }
  return 0;
}

// Changes x in place. Its ints and objectives still describe the old genes until it is decoded and
// evaluated again.
int XSPGA_MutateIndiv(GAInstance *ga, RG *rg, GAIndividual *x) {
  if (!x) return ZQERR_ILLEGAL_NULL_POINTER;
  const double eta = ga->mSpread;
  int count = 0;
  for (int i = 0; i < ga->nCont; ++i) {
    if (fixed_cont(ga, i) || u01(rg) > ga->cmProb) continue;
    const size_t k = static_cast<size_t>(i);
    const double y = x->cont[k], yl = ga->contLb[k], yu = ga->contUb[k];
    // An empty range has nowhere to move to and would make the divisions below divide by zero.
    if (yu <= yl) continue;
    const double d1 = (y - yl) / (yu - yl), d2 = (yu - y) / (yu - yl), r = u01(rg), p = 1 / (eta + 1);
    // dq is the step as a fraction of the range, from -d1 at r = 0 through 0 at r = 0.5 to d2 at r
    // = 1, so the result stays within the bounds. With y = 5 in 0 to 10, eta = 1 and r = 0.25, dq
    // is sqrt(0.625) - 1 = -0.209 and the gene becomes 2.91.
    const double dq = r <= 0.5 ? std::pow(2 * r + (1 - 2 * r) * std::pow(1 - d1, eta + 1), p) - 1
                               : 1 - std::pow(2 * (1 - r) + 2 * (r - 0.5) * std::pow(1 - d2, eta + 1), p);
    x->cont[k] = std::clamp(y + dq * (yu - yl), yl, yu);
    ++count;
  }
#pragma omp atomic
  // XSPGA_MutatePopul may run this on several threads, so the total is added once per individual.
  // It counts genes, while intMutations counts flipped bits.
  ga->counters->contMutations += count;
  count = 0;
  for (int i = 0; i < ga->nInt; ++i) {
    if (fixed_int(ga, i)) continue;
    std::vector<int> &b = x->bits[static_cast<size_t>(i)];
    // Each bit has its own draw, so 8 bits with imProb = 0.125 flip one bit on average. The flip
    // relies on the digits being 0 or 1.
    for (int j = 0; j < ga->bitCount[static_cast<size_t>(i)]; ++j)
      if (u01(rg) <= ga->imProb) b[static_cast<size_t>(j)] = 1 - b[static_cast<size_t>(j)], ++count;
  }
#pragma omp atomic
  ga->counters->intMutations += count;
  return 0;
}
