# What stands at OutFile before the run: an older list.
case "$MAKE" in
  private) printf 'an older list\r\n' > out && chmod 600 out ;;
  symlink) mkdir real && printf 'an older list\r\n' > real/words.txt && chmod 640 real/words.txt &&
           ln -s real/words.txt out ;;
  dangling) mkdir real && ln -s real/words.txt out ;;
esac
