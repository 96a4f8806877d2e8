# The list replaced the older one in place: the mode it had, the link that
# led to it, nothing else changed.
mode() { stat -c %a "$1"; }
case "$MAKE" in
  private) [ "$(mode out)" = 600 ] ;;
  "") [ "$(mode out)" = "$(printf '%o' $((0666 & ~$(umask))))" ] ;;
  symlink) [ "$(readlink out)" = real/words.txt ] && [ "$(mode real/words.txt)" = 640 ] ;;
  dangling) [ "$(readlink out)" = real/words.txt ] && [ -f real/words.txt ] ;;
esac
