# The thing at Quorvander.LOG is left as it was.
case "$MAKE" in
  fifo) [ -p Quorvander.LOG ] ;;
  link) [ "$(readlink Quorvander.LOG)" = elsewhere.LOG ] && [ ! -e elsewhere.LOG ] ;;
esac
