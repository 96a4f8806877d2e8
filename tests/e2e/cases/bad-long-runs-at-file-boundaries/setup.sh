# 31- and 32-letter runs at the start and the end of files and across the
# first block boundary (98,304), and letter runs that would reach 32 letters
# if the end of one file ran on into the next.
python3 - <<'PY'
a31 = "abcdefghijklmnopqrstuvwxyzabcde"   # 31 letters
b32 = "B" * 32
def put(name, text):
    open(name, "wb").write(text.encode())
put("start31.txt", a31 + "\n")                          # word at the start
put("start32.txt", b32 + " kept\n")                      # dropped at the start
put("end31-sep.txt", "kept " + "c" * 30 + "D\n")         # word at the end
put("end31-nosep.txt", "kept " + "e" * 31)               # no separator after it: no word
put("end32.txt", "kept " + "f" * 32 + "\n")               # dropped at the end
put("join-a.txt", "kept " + "g" * 16)                    # 16 + 16 would be 32
put("join-b.txt", "h" * 16 + " kept\n")
put("join-c.txt", "kept " + "i" * 31)                    # 31 + 1 would be 32
put("join-d.txt", "j kept\n")
put("only31.txt", "k" * 31)                              # a file that is one run
put("empty.txt", "")
put("block31.txt", " " * (98304 - 16) + "l" * 31 + "\n")   # the runs cross byte 98,304
put("block32.txt", " " * (98304 - 1) + "n" * 32 + "\n" + "o" * 31 + "\n")
PY
printf '%s\n' start31.txt start32.txt end31-sep.txt end31-nosep.txt end32.txt join-a.txt \
  join-b.txt join-c.txt join-d.txt only31.txt empty.txt block31.txt block32.txt > list.txt
