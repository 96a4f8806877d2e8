# big.txt is more than one block of the reader, so that its first read is a
# whole block; that read fails, after the open and the size have not.
yes 'lost words here' | head -c 200000 > big.txt
