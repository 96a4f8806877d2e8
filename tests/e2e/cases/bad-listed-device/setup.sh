# A character device: it opens, but it is no file to scan.
ln -s "$DEVICE" device
