# What stands at Quorvander.LOG: a FIFO that no one reads, which an open
# that waits for a reader would hang on, or a link to a file that is not
# there, which a new log is never created through.
case "$MAKE" in
  fifo) mkfifo Quorvander.LOG ;;
  link) ln -s elsewhere.LOG Quorvander.LOG ;;
esac
