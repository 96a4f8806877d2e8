# The log is left as it was.
if [ "$(id -u)" -ne 0 ]; then
  [ "$(cat Quorvander.LOG)" = "$(printf 'Quorvander report:\nan earlier record')" ]
fi
