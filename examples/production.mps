NAME          PRODUCTION
* A small production plan: three products share machine hours and labour;
* the plan maximises profit (written as minimising negative profit).
* Optimum: objective -2050 at MAKE_A = 40, MAKE_B = 5, MAKE_C = 5.
ROWS
 N  PROFIT
 L  MACHINE
 L  LABOUR
 G  MIN_C
 L  CAP_B
COLUMNS
    MAKE_A    PROFIT        -40.0   MACHINE         2.0
    MAKE_A    LABOUR          1.0
    MAKE_B    PROFIT        -30.0   MACHINE         1.0
    MAKE_B    LABOUR          2.0   CAP_B           1.0
    MAKE_C    PROFIT        -60.0   MACHINE         3.0
    MAKE_C    LABOUR          2.0   MIN_C           1.0
RHS
    RHS       MACHINE       100.0   LABOUR         60.0
    RHS       MIN_C           5.0   CAP_B          15.0
BOUNDS
 UP BND       MAKE_A         40.0
ENDATA
