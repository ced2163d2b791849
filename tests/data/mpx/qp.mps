NAME          SMALLQP
ROWS
 N  cost
 L  cap
 G  gap
COLUMNS
    x         cost      -3             cap       1
    x         gap       1
    y         cost      -4             cap       1
    y         gap       -1
RHS
    rhs       cap       2              gap       -1
QUADOBJ
    x         x         2
    x         y         1
    y         y         2
ENDATA
