NAME          SMALLMIP
ROWS
 N  value
 L  r1
 L  r2
 L  r3
COLUMNS
    MARKER                 'MARKER'                 'INTORG'
    a         value     -5             r1        2
    a         r2        4              r3        3
    b         value     -4             r1        3
    b         r2        1              r3        4
    c         value     -3             r1        1
    c         r2        2              r3        2
    MARKER                 'MARKER'                 'INTEND'
RHS
    rhs       r1        5              r2        11
    rhs       r3        8
BOUNDS
 UP bnd       a         10
 UP bnd       b         1
 UP bnd       c         10
ENDATA
