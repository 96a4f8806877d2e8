# A listed file that may not be read. Permissions do not bind root, so a
# root run lists a file that the kernel refuses to open for reading even to
# root (write-only, mode 0200) in its place.
if [ "$(id -u)" -eq 0 ]; then
  ln -s /proc/sys/vm/drop_caches secret.txt
else
  printf 'hidden words\n' > secret.txt
  chmod 000 secret.txt
fi
