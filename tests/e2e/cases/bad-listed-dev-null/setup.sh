# A character device: it opens, but it is no file to scan.
ln -s /dev/null device
