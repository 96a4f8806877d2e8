# A real full disk, for both programs: OutFile on a tmpfs of 64 KiB, which
# holds an older list but not the 240,000 bytes of the new one.
python3 -c "
import itertools
words = (''.join(p) for p in itertools.product('abcdefghijklmnopqrstuvwxyz', repeat=4))
open('words.txt', 'w').write(' '.join(itertools.islice(words, 40000)) + '\n')"
echo words.txt > list
mkdir full
mount -t tmpfs -o size=64k tmpfs full 2>/dev/null || exit 77
printf 'an older list\r\n' > full/out
