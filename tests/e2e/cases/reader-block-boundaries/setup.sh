# Files of 0, 1 and 98,303 to 196,609 bytes: the reader takes blocks of
# 98,304 bytes and then the rest in one piece. Every file ends in a word of
# its own whose terminator is its last byte, except the last, which ends in
# letters (no word); words cross the first block's end. One file is listed
# twice. The word list shows that every byte up to the size was read, and
# none after it.
python3 - <<'PY'
filler = b"reader blocks of bytes\n"
def make(name, size, tail=b"", across=None):
    body = bytearray((filler * (size // len(filler) + 1))[:size])
    if across is not None:                      # a word over byte 98,304
        body[across:across + len(b" straddle ")] = b" straddle "
    body[size - len(tail):] = tail
    open(name, "wb").write(bytes(body))
open("empty.txt", "wb").close()
open("one.txt", "wb").write(b"\n")
make("b98303.txt", 98303, b" lastofshort\n")
make("b98304.txt", 98304, b" lastofblock\n")
make("b98305.txt", 98305, b" tailbyte\n", across=98299)
make("b196608.txt", 196608, b" lastoftwo\n", across=98299)
make("b196609.txt", 196609, b" never\nnoword", across=98299)
PY
printf '%s\n' empty.txt one.txt b98303.txt b98304.txt b98305.txt b98305.txt b196608.txt \
  b196609.txt > list.txt
