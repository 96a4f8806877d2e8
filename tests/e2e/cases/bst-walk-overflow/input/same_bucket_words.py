# Writes 49,153 distinct 9-letter words of one bucket (first letter a, the
# hash of "aaaaaaaaa"), in increasing order, to words.txt.
import itertools, string
L = string.ascii_lowercase

def xs(w):
    x = s = 0
    for i, c in enumerate(w.encode(), 1):
        x ^= c
        s += i * c
    return x, s

tx, ts = xs("aaaaaaaaa")
tails = {}
for a in L:
    for b in L:
        key = ((ord(a) ^ ord(b)) & 31, (8 * ord(a) + 9 * ord(b)) % 251)
        tails.setdefault(key, []).append(a + b)
words = []
for p in itertools.product(L, repeat=6):
    prefix = "a" + "".join(p)
    x, s = xs(prefix)
    for tail in tails.get(((tx ^ x) & 31, (ts - s) % 251), ()):
        words.append(prefix + tail)
    if len(words) >= 49153:
        break
with open("words.txt", "w") as f:
    f.write(" ".join(words[:49153]) + "\n")
