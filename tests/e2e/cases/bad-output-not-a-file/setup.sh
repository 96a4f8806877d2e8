# What stands at OutFile: nothing a word list can be written to.
case "$MAKE" in
  fifo) mkfifo fifo ;;
  socket) python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("socket")' ;;
  symlink) ln -s a.txt link ;;
  hardlink) ln a.txt hard ;;
esac
