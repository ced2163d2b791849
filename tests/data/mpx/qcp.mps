NAME          SMALLQCP
ROWS
 N  profit
 L  disk
 L  tilt
COLUMNS
    x         profit    -1             disk      0
    x         tilt      1
    y         profit    -1             disk      0
    y         tilt      -1
RHS
    rhs       disk      2              tilt      0.5
BOUNDS
 FR bnd       x
 LO bnd       y         -3
QCMATRIX   disk
    x         x         1
    y         y         1
ENDATA
