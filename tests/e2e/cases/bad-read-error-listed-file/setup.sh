# big.txt is more than one block of the reader, so that its first read is a
# whole block; that read fails, after the open and the size have not. Over
# 1 MiB, a parallel scan reads it in pieces itself rather than whole with
# the files around it.
yes 'lost words here' | head -c "$BYTES" > big.txt
