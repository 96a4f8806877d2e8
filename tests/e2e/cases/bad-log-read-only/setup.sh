# A log that may not be written: a file with an earlier record, or a directory.
if [ "$LOG" = directory ]; then
  mkdir Quorvander.LOG
  exit 0
fi
printf 'Quorvander report:\nan earlier record\n' > Quorvander.LOG
chmod 444 Quorvander.LOG
# Permissions do not bind root, an immutable file does; check.sh lifts it.
if [ "$(id -u)" -eq 0 ] && ! chattr +i Quorvander.LOG 2>/dev/null; then
  echo "root may not make a file immutable here" >&2
  exit 77
fi
