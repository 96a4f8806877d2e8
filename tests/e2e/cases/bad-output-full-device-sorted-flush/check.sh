kill "$(cat out.txt.watch)" 2>/dev/null || true
# The device was full for the sorted flush only; the log has the run's
# report but no sorting line.
[ -e out.txt.done ] && [ "$(readlink out.txt)" = /dev/full ] &&
  grep -q '^Time for making unsorted wordlist: ' Quorvander.LOG &&
  ! grep -q '^Time for sorting' Quorvander.LOG
