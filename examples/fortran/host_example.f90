! A small Fortran host of libtarvo64: it creates an environment and a model,
! loads a two-variable LP through the Fortran-callable forms of the
! interface, solves it and prints status, objective and point; then loads the
! same data with integer columns into a second model and solves that as a MIP.
!
! The forms are plain external functions: Fortran passes every argument by
! reference, handles are kept in integer variables of pointer size, and texts
! end with a zero character. The program stops with a non-zero code when a
! call fails or an answer is not the known optimum, so it doubles as a test.
program host_example
  use, intrinsic :: iso_c_binding, only: c_intptr_t, c_null_char
  implicit none

  integer, parameter :: dp = kind(1.0d0)
  integer, parameter :: DINFO_POBJ = 11201, DINFO_MIP_OBJ = 11301
  integer, parameter :: METHOD_FREE = 0
  integer(c_intptr_t), external :: zqcreateenv, zqcreatemodel
  integer, external :: zqloadlpdata, zqloadvartype, zqoptimize, zqsolvemip
  integer, external :: zqgetinfo, zqgetprimalsolution, zqgetmipprimalsolution
  integer, external :: zqdeletemodel, zqdeleteenv

  integer(c_intptr_t) :: env, lp, mip
  integer :: rc, status
  real(dp) :: obj, x(2)

  ! max 5x + 4y s.t. 6x + 4y <= 24, x + 2y <= 6, x, y >= 0 (as min -5x - 4y)
  integer :: ncons = 2, nvars = 2, objsense = 1, nnz = 4
  real(dp) :: objconst = 0
  real(dp) :: cost(2) = [-5.0_dp, -4.0_dp], rhs(2) = [24.0_dp, 6.0_dp]
  real(dp) :: coef(4) = [6.0_dp, 1.0_dp, 4.0_dp, 2.0_dp]
  real(dp) :: lb(2) = [0.0_dp, 0.0_dp], ub(2) = [1.0e30_dp, 1.0e30_dp]
  integer :: colbeg(3) = [0, 2, 4], collen(2) = [2, 2], rows(4) = [0, 1, 0, 1]

  env = zqcreateenv(rc, c_null_char)
  call check(rc, 'create the environment')
  lp = zqcreatemodel(env, rc)
  call check(rc, 'create the LP model')
  call load(lp)
  call check(zqoptimize(lp, METHOD_FREE, status), 'solve the LP')
  call check(zqgetinfo(lp, DINFO_POBJ, obj), 'read the LP objective')
  call check(zqgetprimalsolution(lp, x), 'read the LP point')
  call report('LP', status, obj, x)
  call expect(obj, -21.0_dp, x, [3.0_dp, 1.5_dp])

  mip = zqcreatemodel(env, rc)
  call check(rc, 'create the MIP model')
  call load(mip)
  call check(zqloadvartype(mip, 'II' // c_null_char), 'mark the integer columns')
  call check(zqsolvemip(mip, status), 'solve the MIP')
  call check(zqgetinfo(mip, DINFO_MIP_OBJ, obj), 'read the MIP objective')
  call check(zqgetmipprimalsolution(mip, x), 'read the MIP point')
  call report('MIP', status, obj, x)
  call expect(obj, -20.0_dp, x, [4.0_dp, 0.0_dp])

  call check(zqdeletemodel(mip), 'delete the MIP model')
  call check(zqdeletemodel(lp), 'delete the LP model')
  call check(zqdeleteenv(env), 'delete the environment')
  if (env /= 0) then
    print '(a)', 'the environment handle was not cleared'
    stop 1
  end if

contains

  subroutine load(model)
    integer(c_intptr_t), intent(in) :: model
    call check(zqloadlpdata(model, ncons, nvars, objsense, objconst, cost, rhs, 'LL', nnz, &
                            colbeg, collen, coef, rows, lb, ub), 'load the LP data')
  end subroutine load

  subroutine check(code, what)
    integer, intent(in) :: code
    character(*), intent(in) :: what
    if (code /= 0) then
      print '(a, a, a, i0)', 'could not ', what, ': error ', code
      stop 1
    end if
  end subroutine check

  subroutine report(kind, st, objective, point)
    character(*), intent(in) :: kind
    integer, intent(in) :: st
    real(dp), intent(in) :: objective, point(2)
    ! Adding 0 prints a zero that a solve left negative as 0.0000, not -0.0000.
    print '(a, a, i0, a, f10.4, a, 2f10.4)', kind, ': status ', st, '  objective ', objective, &
      '  point ', point + 0.0_dp
  end subroutine report

  subroutine expect(objective, want, point, wantx)
    real(dp), intent(in) :: objective, want, point(2), wantx(2)
    real(dp), parameter :: tol = 1.0e-6_dp
    if (abs(objective - want) > tol .or. any(abs(point - wantx) > tol)) then
      print '(a)', 'the answer is not the known optimum'
      stop 1
    end if
  end subroutine expect

end program host_example
