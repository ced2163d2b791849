#!/usr/bin/env python3
"""Zero-objective 0-1 feasibility puzzles written as MPS files.

Three families, each with a planted solution so every model is feasible:

  * latin:    quasigroup completion. A random Latin square of order n
              (Jacobson-Matthews walk from the cyclic square) with a share
              of its cells given; x[i,j,v] = 1 when cell (i,j) holds v. Rows:
              one value per cell, each value once per row and per column.
              Given cells are columns with both bounds 1.
  * nonogram: a random black-and-white picture of r x c cells and its run
              clues. Start-position binaries s[line,block,p] (one start per
              block, blocks in order, a gap of at least one) and cell
              binaries x[i,j] tied to the row and to the column placements
              by equality rows.
  * cover:    exact cover of n elements by a planted partition into small
              blocks plus random extra subsets; one equality row per element.

Every objective coefficient is zero: a first feasible point is optimal.

usage: bench/puzzles/gen_puzzles.py OUTDIR [--family all|latin|nonogram|cover]
                                     [--seeds 1,2,3] [--sizes small|medium|large|all]
Prints the file names it wrote.
"""
import argparse
import os
import random


class Mps:
    """A small 0-1 model: rows with senses and right-hand sides, binary columns."""

    def __init__(self, name):
        self.name = name
        self.rows = []           # (name, sense, rhs)
        self.cols = {}           # name -> list of (row, coef), insertion ordered
        self.fixed = {}          # column name -> fixed value

    def row(self, name, sense, rhs, terms):
        self.rows.append((name, sense, rhs))
        for col, coef in terms:
            self.cols.setdefault(col, []).append((name, coef))

    def col(self, name):
        self.cols.setdefault(name, [])

    def fix(self, name, value):
        self.fixed[name] = value

    def write(self, path):
        with open(path, "w") as f:
            f.write("NAME %s\nROWS\n N obj\n" % self.name)
            for name, sense, _ in self.rows:
                f.write(" %s %s\n" % (sense, name))
            f.write("COLUMNS\n    MARKER 'MARKER' 'INTORG'\n")
            for col, entries in self.cols.items():
                if not entries:
                    f.write("    %s obj 0\n" % col)
                for row, coef in entries:
                    f.write("    %s %s %g\n" % (col, row, coef))
            f.write("    MARKER 'MARKER' 'INTEND'\nRHS\n")
            for name, _, rhs in self.rows:
                if rhs != 0:
                    f.write("    rhs %s %g\n" % (name, rhs))
            f.write("BOUNDS\n")
            for col in self.cols:
                if col in self.fixed:
                    f.write(" FX bnd %s %g\n" % (col, self.fixed[col]))
                else:
                    f.write(" BV bnd %s\n" % col)
            f.write("ENDATA\n")


# ---------------------------------------------------------------- Latin squares
def random_latin(n, rng, steps):
    """A nearly uniform Latin square: the Jacobson-Matthews walk on incidence cubes."""
    cube = [[[0] * n for _ in range(n)] for _ in range(n)]
    for i in range(n):
        for j in range(n):
            cube[i][j][(i + j) % n] = 1
    proper, imp = True, None
    for _ in range(steps):
        if proper:
            while True:
                i, j, k = rng.randrange(n), rng.randrange(n), rng.randrange(n)
                if cube[i][j][k] == 0:
                    break
            i2 = next(a for a in range(n) if cube[a][j][k] == 1)
            j2 = next(b for b in range(n) if cube[i][b][k] == 1)
            k2 = next(c for c in range(n) if cube[i][j][c] == 1)
        else:
            i, j, k = imp
            i2 = rng.choice([a for a in range(n) if cube[a][j][k] == 1])
            j2 = rng.choice([b for b in range(n) if cube[i][b][k] == 1])
            k2 = rng.choice([c for c in range(n) if cube[i][j][c] == 1])
        cube[i][j][k] += 1
        cube[i][j2][k2] += 1
        cube[i2][j][k2] += 1
        cube[i2][j2][k] += 1
        cube[i][j][k2] -= 1
        cube[i][j2][k] -= 1
        cube[i2][j][k] -= 1
        cube[i2][j2][k2] -= 1
        if cube[i2][j2][k2] < 0:
            proper, imp = False, (i2, j2, k2)
        else:
            proper, imp = True, None
    while not proper:  # walk on until the cube is proper again
        i, j, k = imp
        i2 = rng.choice([a for a in range(n) if cube[a][j][k] == 1])
        j2 = rng.choice([b for b in range(n) if cube[i][b][k] == 1])
        k2 = rng.choice([c for c in range(n) if cube[i][j][c] == 1])
        for a, b, c, d in ((i, j, k, 1), (i, j2, k2, 1), (i2, j, k2, 1), (i2, j2, k, 1),
                           (i, j, k2, -1), (i, j2, k, -1), (i2, j, k, -1), (i2, j2, k2, -1)):
            cube[a][b][c] += d
        if cube[i2][j2][k2] < 0:
            imp = (i2, j2, k2)
        else:
            proper = True
    return [[next(k for k in range(n) if cube[i][j][k] == 1) for j in range(n)] for i in range(n)]


def latin(n, holes, seed):
    rng = random.Random(seed)
    square = random_latin(n, rng, 20 * n * n * n)
    m = Mps("latin%d_h%d_s%d" % (n, int(holes * 100), seed))
    x = lambda i, j, v: "x%d_%d_%d" % (i, j, v)
    for i in range(n):
        for j in range(n):
            m.row("cell%d_%d" % (i, j), "E", 1, [(x(i, j, v), 1) for v in range(n)])
    for i in range(n):
        for v in range(n):
            m.row("row%d_%d" % (i, v), "E", 1, [(x(i, j, v), 1) for j in range(n)])
    for j in range(n):
        for v in range(n):
            m.row("col%d_%d" % (j, v), "E", 1, [(x(i, j, v), 1) for i in range(n)])
    cells = [(i, j) for i in range(n) for j in range(n)]
    rng.shuffle(cells)
    for i, j in cells[int(holes * len(cells)):]:
        m.fix(x(i, j, square[i][j]), 1)
    return m


# ------------------------------------------------------------------- nonograms
def runs(line):
    out, k = [], 0
    for v in line + [0]:
        if v:
            k += 1
        elif k:
            out.append(k)
            k = 0
    return out


def nonogram_line(m, tag, clue, length, cells):
    """Start binaries of one line's blocks and the rows tying them to the cells."""
    starts = []
    earliest = 0
    latest_end = length - (sum(clue) + len(clue) - 1)
    for b, size in enumerate(clue):
        lo, hi = earliest, latest_end + earliest
        names = [("s%s_%d_%d" % (tag, b, p), p) for p in range(lo, hi + 1)]
        m.row("one%s_%d" % (tag, b), "E", 1, [(nm, 1) for nm, _ in names])
        starts.append((size, names))
        earliest += size + 1
    for b in range(len(clue) - 1):  # block b+1 starts after block b ends, one cell apart
        size, cur = starts[b]
        _, nxt = starts[b + 1]
        m.row("ord%s_%d" % (tag, b), "G", size + 1,
              [(nm, p) for nm, p in nxt] + [(nm, -p) for nm, p in cur])
    for c in range(length):
        terms = [(cells[c], -1)]
        for size, names in starts:
            terms += [(nm, 1) for nm, p in names if p <= c < p + size]
        m.row("cov%s_%d" % (tag, c), "E", 0, terms)


def nonogram(r, c, density, seed):
    rng = random.Random(seed)
    pic = [[1 if rng.random() < density else 0 for _ in range(c)] for _ in range(r)]
    m = Mps("nonogram%dx%d_s%d" % (r, c, seed))
    x = lambda i, j: "x%d_%d" % (i, j)
    for i in range(r):
        for j in range(c):
            m.col(x(i, j))
    for i in range(r):
        nonogram_line(m, "r%d" % i, runs(pic[i]), c, [x(i, j) for j in range(c)])
    for j in range(c):
        nonogram_line(m, "c%d" % j, runs([pic[i][j] for i in range(r)]), r,
                      [x(i, j) for i in range(r)])
    return m


# ---------------------------------------------------------------- exact covers
def cover(n, extra, seed, lo=2, hi=5):
    rng = random.Random(seed)
    elems = list(range(n))
    rng.shuffle(elems)
    sets, k = [], 0
    while k < n:
        size = min(rng.randint(lo, hi), n - k)
        sets.append(sorted(elems[k:k + size]))
        k += size
    for _ in range(int(extra * n)):
        sets.append(sorted(rng.sample(range(n), rng.randint(lo, hi + 1))))
    rng.shuffle(sets)
    m = Mps("cover%d_e%d_s%d" % (n, int(extra * 10), seed))
    members = [[] for _ in range(n)]
    for s, items in enumerate(sets):
        for e in items:
            members[e].append(("y%d" % s, 1))
    for e in range(n):
        m.row("e%d" % e, "E", 1, members[e])
    return m


SIZES = {
    "latin": {"small": [(15, 0.42)], "medium": [(25, 0.42)], "large": [(35, 0.42)]},
    "nonogram": {"small": [(15, 15, 0.5)], "medium": [(25, 25, 0.5)], "large": [(35, 35, 0.5)]},
    "cover": {"small": [(150, 4.0)], "medium": [(400, 5.0)], "large": [(900, 6.0)]},
}
BUILD = {"latin": latin, "nonogram": nonogram, "cover": cover}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir")
    ap.add_argument("--family", default="all")
    ap.add_argument("--seeds", default="1,2")
    ap.add_argument("--sizes", default="all")
    a = ap.parse_args()
    os.makedirs(a.outdir, exist_ok=True)
    fams = list(BUILD) if a.family == "all" else a.family.split(",")
    sizes = ["small", "medium", "large"] if a.sizes == "all" else a.sizes.split(",")
    for fam in fams:
        for size in sizes:
            for args in SIZES[fam][size]:
                for seed in (int(s) for s in a.seeds.split(",")):
                    m = BUILD[fam](*args, seed)
                    path = os.path.join(a.outdir, m.name + ".mps")
                    m.write(path)
                    print(path)


if __name__ == "__main__":
    main()
