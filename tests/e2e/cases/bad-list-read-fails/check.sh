# The read of the list must really have failed.
test -s faults.fired
