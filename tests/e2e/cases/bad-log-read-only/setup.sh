# A log that may not be written. Permissions do not bind root, so a root
# run uses a read-only kernel setting (mode 0444, which binds root too).
if [ "$(id -u)" -eq 0 ]; then
  ln -s /proc/sys/kernel/osrelease Quorvander.LOG
else
  printf 'Quorvander report:\nan earlier record\n' > Quorvander.LOG
  chmod 444 Quorvander.LOG
fi
