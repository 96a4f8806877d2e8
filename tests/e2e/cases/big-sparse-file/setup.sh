truncate -s 5000000000 big
printf ' hello world\n' | dd of=big bs=1 seek=4999999987 conv=notrunc status=none
