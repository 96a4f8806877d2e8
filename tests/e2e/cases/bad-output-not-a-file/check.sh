# The thing at OutFile is left as it was.
case "$MAKE" in
  fifo) [ -p fifo ] ;;
  socket) [ -S socket ] ;;
  symlink) [ "$(readlink link)" = a.txt ] ;;
  hardlink) [ "$(stat -c %h a.txt)" = 2 ] ;;
esac
