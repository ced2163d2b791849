#!/usr/bin/env python3
"""Relaxation bounds of random bilinear, quotient and power models.

Each model (2 to 6 variables, boxes of width 1 to 10, a few linear rows that
keep a random point of the box feasible) is maximised twice through the
library's C interface:

  * loaded with the convex relaxation on (envelope rows, parameter 2517 = 2)
    and solved as a linear or mixed-integer model: its optimum is an upper
    bound of the model's maximum;
  * loaded as it is and solved by Ipopt (NLP solver 10) from 20 random
    starting points: the best local optimum is a feasible value.

A relaxation whose bound lies below a local optimum cuts off a feasible
point: that count must be 0. The table also gives, per family, the mean
relative gap between the bound and the best local optimum.

usage: bench/relax_bounds.py [--lib build/libtarvo64.so] [--models 300]
                             [--starts 20] [--seed 1]
"""
import argparse
import ctypes as C
import math
import os
import random
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def read_defines():
    """The integer constants of the public headers, by name."""
    names = {}
    folder = os.path.join(ROOT, "include", "tarvo")
    pattern = re.compile(r"^#define\s+(\w+)\s+\(?(-?\d+)\)?")
    for f in sorted(os.listdir(folder)):
        if f.endswith(".h"):
            with open(os.path.join(folder, f)) as fh:
                for line in fh:
                    m = pattern.match(line)
                    if m:
                        names[m.group(1)] = int(m.group(2))
    return names


D = read_defines()
VAR, NUM = D["EP_PUSH_VAR"], D["EP_PUSH_NUM"]
PLUS, MINUS, MUL, DIV, POW = (D["EP_PLUS"], D["EP_MINUS"], D["EP_MULTIPLY"],
                              D["EP_DIVIDE"], D["EP_POWER"])
GOOD_NLP = {D["ZQ_STATUS_OPTIMAL"], D["ZQ_STATUS_BASIC_OPTIMAL"],
            D["ZQ_STATUS_FEASIBLE"], D["ZQ_STATUS_LOCAL_OPTIMAL"]}


class Model:
    """A model as instruction lists: one objective (maximised), rows a.x <= b."""

    def __init__(self, n):
        self.n = n
        self.lb, self.ub = [], []
        self.nums = []
        self.obj = []          # code words of the objective
        self.rows = []         # code words of each constraint (value <= 0)
        self.value = None      # python evaluation of the objective

    def num(self, v):
        self.nums.append(float(v))
        return len(self.nums) - 1


def linear_rows(g, m, k):
    """k rows a.x - b <= 0 with b chosen so a random point of the box holds."""
    point = [g.uniform(l, u) for l, u in zip(m.lb, m.ub)]
    for _ in range(k):
        a = [g.choice([-1, 0, 1, 2]) * g.uniform(0.5, 2) for _ in range(m.n)]
        b = sum(ai * xi for ai, xi in zip(a, point)) + g.uniform(0, 2)
        words = [NUM, m.num(-b)]
        for j, aj in enumerate(a):
            if aj:
                words += [NUM, m.num(aj), VAR, j, MUL, PLUS]
        m.rows.append(words)


def box(g, m, positive=()):
    for j in range(m.n):
        lo = g.uniform(0.5, 3) if j in positive else g.uniform(-5, 5)
        m.lb.append(lo)
        m.ub.append(lo + g.uniform(1, 10))


def bilinear(g, n):
    m = Model(n)
    box(g, m)
    terms = [(g.randrange(n), g.randrange(n), g.uniform(-3, 3)) for _ in range(n + 1)]
    lin = [g.uniform(-2, 2) for _ in range(n)]
    words = []
    for i, j, c in terms:
        words += [NUM, m.num(c), VAR, i, VAR, j, MUL, MUL]
        if len(words) > 8:
            words.append(PLUS)
    for j, c in enumerate(lin):
        words += [NUM, m.num(c), VAR, j, MUL, PLUS]
    m.obj = words
    m.value = lambda x: (sum(c * x[i] * x[j] for i, j, c in terms) +
                         sum(c * x[j] for j, c in enumerate(lin)))
    return m


def quotient(g, n):
    m = Model(n)
    dens = set(range(n // 2, n))
    box(g, m, positive=dens)
    terms = [(g.randrange(n), g.choice(sorted(dens)), g.uniform(-3, 3)) for _ in range(n)]
    terms = [(i, j, c) for i, j, c in terms if i != j] or [(0, n - 1, 1.0)]
    lin = [g.uniform(-1, 1) for _ in range(n)]
    words = []
    for i, j, c in terms:
        words += [NUM, m.num(c), VAR, i, VAR, j, DIV, MUL]
        if len(words) > 8:
            words.append(PLUS)
    for j, c in enumerate(lin):
        words += [NUM, m.num(c), VAR, j, MUL, PLUS]
    m.obj = words
    m.value = lambda x: (sum(c * x[i] / x[j] for i, j, c in terms) +
                         sum(c * x[j] for j, c in enumerate(lin)))
    return m


def power(g, n):
    m = Model(n)
    exps = [g.choice([2, 3, 0.5, 1.5, -1, 2.5]) for _ in range(n)]
    box(g, m, positive={j for j, a in enumerate(exps) if a != int(a) or a < 0})
    coef = [g.uniform(-3, 3) for _ in range(n)]
    pairs = [(g.randrange(n), g.randrange(n), g.uniform(-1, 1)) for _ in range(n // 2)]
    words = []
    for j in range(n):
        words += [NUM, m.num(coef[j]), VAR, j, NUM, m.num(exps[j]), POW, MUL]
        if j:
            words.append(PLUS)
    for i, j, c in pairs:
        words += [NUM, m.num(c), VAR, i, VAR, j, MUL, MUL, PLUS]
    m.obj = words
    m.value = lambda x: (sum(c * x[j] ** a for j, (c, a) in enumerate(zip(coef, exps))) +
                         sum(c * x[i] * x[j] for i, j, c in pairs))
    return m


FAMILIES = [("bilinear", bilinear), ("quotient", quotient), ("power", power)]


class Lib:
    def __init__(self, path):
        self.L = C.CDLL(path)
        L = self.L
        L.ZQcreateEnv.restype = C.c_void_p
        L.ZQcreateEnv.argtypes = [C.POINTER(C.c_int), C.c_char_p]
        L.ZQcreateModel.restype = C.c_void_p
        L.ZQcreateModel.argtypes = [C.c_void_p, C.POINTER(C.c_int)]
        L.ZQdeleteModel.argtypes = [C.POINTER(C.c_void_p)]
        L.ZQdeleteEnv.argtypes = [C.POINTER(C.c_void_p)]
        L.ZQsetModelIntParameter.argtypes = [C.c_void_p, C.c_int, C.c_int]
        L.ZQsetModelDouParameter.argtypes = [C.c_void_p, C.c_int, C.c_double]
        L.ZQgetInfo.argtypes = [C.c_void_p, C.c_int, C.c_void_p]
        L.ZQsolveMIP.argtypes = [C.c_void_p, C.POINTER(C.c_int)]
        L.ZQoptimize.argtypes = [C.c_void_p, C.c_int, C.POINTER(C.c_int)]
        rc = C.c_int(0)
        self.env = C.c_void_p(L.ZQcreateEnv(C.byref(rc), None))
        if not self.env:
            sys.exit("relax_bounds: no environment (%d)" % rc.value)

    def model(self, params):
        rc = C.c_int(0)
        md = C.c_void_p(self.L.ZQcreateModel(self.env, C.byref(rc)))
        for pid, val in params:
            self.L.ZQsetModelIntParameter(md, pid, val)
        return md

    def load(self, md, m, start):
        words = list(m.obj)
        objbeg, objlen = [0], [len(m.obj)]
        conbeg, conlen = [], []
        for r in m.rows:
            conbeg.append(len(words))
            conlen.append(len(r))
            words += r
        nc = len(m.rows)
        ia = lambda v: (C.c_int * max(1, len(v)))(*v)
        da = lambda v: (C.c_double * max(1, len(v)))(*v)
        return self.L.ZQloadInstruct(
            md, nc, 1, m.n, len(m.nums), ia([D["ZQ_MAX"]]), ("L" * nc).encode(),
            ("C" * m.n).encode(), ia(words), len(words), None, da(m.nums), da(start),
            ia(objbeg), ia(objlen), ia(conbeg), ia(conlen), da(m.lb), da(m.ub))

    def info(self, md, item):
        v = C.c_double(0)
        self.L.ZQgetInfo(md, item, C.byref(v))
        return v.value

    def free(self, md):
        self.L.ZQdeleteModel(C.byref(md))


def quiet_params():
    return [(D["ZQ_IPARAM_LP_PRINTLEVEL"], 0), (D["ZQ_IPARAM_NLP_PRINTLEVEL"], 0),
            (D["ZQ_IPARAM_NLP_LINEARZ"], 1), (D["ZQ_IPARAM_INSTRUCT_SUBOUT"], 0)]


def relaxation_bound(lib, m):
    md = lib.model(quiet_params() + [(D["ZQ_IPARAM_NLP_CONVEXRELAX"], 2)])
    lib.L.ZQsetModelDouParameter(md, D["ZQ_DPARAM_SOLVER_TIMLMT"], C.c_double(30.0))
    try:
        mid = [(l + u) / 2 for l, u in zip(m.lb, m.ub)]
        if lib.load(md, m, mid):
            return None
        st = C.c_int(0)
        if lib.L.ZQsolveMIP(md, C.byref(st)) or st.value != D["ZQ_STATUS_OPTIMAL"]:
            return None
        return lib.info(md, D["ZQ_DINFO_MIP_OBJ"])
    finally:
        lib.free(md)


def feasible(m, x):
    for r in m.rows:
        # rows are -b + sum a_j x_j <= 0: evaluate from the words
        v, k = 0.0, 0
        stack = []
        while k < len(r):
            w = r[k]
            if w == NUM:
                stack.append(m.nums[r[k + 1]]); k += 2
            elif w == VAR:
                stack.append(x[r[k + 1]]); k += 2
            else:
                b = stack.pop(); a = stack.pop()
                stack.append(a * b if w == MUL else a + b); k += 1
        v = stack[-1]
        if v > 1e-6:
            return False
    return all(l - 1e-7 <= xi <= u + 1e-7 for xi, l, u in zip(x, m.lb, m.ub))


def best_local(lib, m, g, starts):
    best = None
    for _ in range(starts):
        md = lib.model(quiet_params() + [(D["ZQ_IPARAM_NLP_SOLVER"], 10),
                                         (D["ZQ_IPARAM_NLP_ITRLMT"], 500)])
        lib.L.ZQsetModelDouParameter(md, D["ZQ_DPARAM_SOLVER_TIMLMT"], C.c_double(5.0))
        try:
            x0 = [g.uniform(l, u) for l, u in zip(m.lb, m.ub)]
            if lib.load(md, m, x0):
                continue
            st = C.c_int(0)
            if lib.L.ZQoptimize(md, D["ZQ_METHOD_NLP"], C.byref(st)) or st.value not in GOOD_NLP:
                continue
            x = (C.c_double * m.n)()
            if lib.L.ZQgetPrimalSolution(md, x):
                continue
            x = list(x)
            if not feasible(m, x):
                continue
            f = m.value(x)
            if best is None or f > best:
                best = f
        finally:
            lib.free(md)
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--lib", default=os.path.join(ROOT, "build", "libtarvo64.so"))
    ap.add_argument("--models", type=int, default=300)
    ap.add_argument("--starts", type=int, default=20)
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    lib = Lib(a.lib)
    g = random.Random(a.seed)
    # The NLP back end reports on standard output: keep the table readable.
    devnull = os.open(os.devnull, os.O_WRONLY)
    saved = os.dup(1)
    stats = {name: [0, 0, 0, 0.0] for name, _ in FAMILIES}  # models, compared, passes, gap sum
    t0 = time.time()
    for k in range(a.models):
        name, build = FAMILIES[k % len(FAMILIES)]
        m = build(g, 2 + g.randrange(5))
        linear_rows(g, m, 1 + g.randrange(3))
        sys.stdout.flush()
        os.dup2(devnull, 1)
        try:
            bound = relaxation_bound(lib, m)
            local = best_local(lib, m, g, a.starts)
        finally:
            os.dup2(saved, 1)
        s = stats[name]
        s[0] += 1
        if (k + 1) % 50 == 0:
            print("%d models, %.1f s" % (k + 1, time.time() - t0), file=sys.stderr)
        if bound is None or local is None:
            continue
        s[1] += 1
        if local > bound + 1e-6 * (1 + abs(bound)):
            s[2] += 1
            print("model %d (%s): bound %.9g below the local optimum %.9g" % (k, name, bound, local))
        s[3] += (bound - local) / max(1.0, abs(local))
    print("%-10s %7s %9s %7s %14s" % ("family", "models", "compared", "passes", "mean rel. gap"))
    passes = 0
    for name, _ in FAMILIES:
        n, c, p, gap = stats[name]
        passes += p
        print("%-10s %7d %9d %7d %14.4f" % (name, n, c, p, gap / c if c else float("nan")))
    print("bounds passing a local optimum: %d (must be 0); %.1f s" % (passes, time.time() - t0))
    return 1 if passes else 0


if __name__ == "__main__":
    sys.exit(main())
