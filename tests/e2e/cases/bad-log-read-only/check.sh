# The log is left as it was.
if [ "$LOG" = directory ]; then
  [ -d Quorvander.LOG ] && [ -z "$(ls -A Quorvander.LOG)" ]
  exit
fi
[ "$(id -u)" -ne 0 ] || chattr -i Quorvander.LOG
printf 'Quorvander report:\nan earlier record\n' | cmp -s - Quorvander.LOG
