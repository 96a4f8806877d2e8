#!/usr/bin/env python3
"""Checks the expected files of end-to-end cases against a model of the run.

The goldens of the cases were written by the program itself. This script
works out, from the documented rules and without running the program, what
a run over a case's inputs must print and leave behind:
the console text, the exit code, the record appended to Quorvander.LOG (the
tallest-tree block, the run report or the failure report, the memory
lines, the suggestion for next time, the sorting time) and the sorted word
list. It hashes every word, keeps the length pools' fill, builds the binary
search trees and the B-trees of order 3 node by node with their attempt
counts, measures the trees as the flush walks them and formats every number
the way the report does. Time figures are masked as run_case.py masks them.

  stats_model.py CASE_FOLDER...

Each case's inputs are copied into a fresh directory and its setup.sh is run
there, as run_case.py does; each variant of a table is modelled on its own
against its filled templates; cases with a check.sh are not modelled. A case whose expected files disagree with the model fails, and
the first differing line of each file is shown. The few texts that the rules
leave to the program are taken from it and marked where they are used.
"""
import functools
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_case import copy_inputs, fill, mask, read_params, read_variants, text_of  # noqa: E402
from word_rule import words as words_of  # noqa: E402

U32 = 0xFFFFFFFF
U64 = 0xFFFFFFFFFFFFFFFF
LOG_NAME = "Quorvander.LOG"

# ---------------------------------------------------------------- number text


def digits(value, radix=10):
    """The digit core: the digits of value, most significant first."""
    out = []
    while True:
        d = value % radix
        value //= radix
        out.append("0123456789abcdefghijklmnopqrstuvwxyz"[d])
        if value == 0:
            break
    return "".join(reversed(out))


def plain(value):
    return digits(value & U64)


def signed_plain(value):
    return "-" + digits(-value) if value < 0 else digits(value)


def comma(value):
    """Groups of three from the right, a comma between groups."""
    ds = digits(value & U64)
    out = []
    for i, ch in enumerate(reversed(ds)):
        if i and i % 3 == 0:
            out.append(",")
        out.append(ch)
    return "".join(reversed(out))


def zero_padded(value):
    """The 26-character field: 20 digits with a comma after every third."""
    ds = digits(value & U64).rjust(20, "0")
    out = []
    for i, ch in enumerate(reversed(ds)):
        if i and i % 3 == 0:
            out.append(",")
        out.append(ch)
    text = "".join(reversed(out))
    assert len(text) == 26
    return text


def two_digits(value):
    return zero_padded(value)[24:]


def five_chars(value):
    return zero_padded(value)[21:]


# ---------------------------------------------------------------- bucket hash


@functools.lru_cache(maxsize=None)
def dov_hash3plus(word):
    x = s = 0
    for i, b in enumerate(word, 1):
        v = b - 256 if b >= 128 else b
        x = (x ^ v) & U32
        s = (s + i * v) & U32
    return ((x << 8) | (s % 251)) & 0x1FFF


# ---------------------------------------------------------------- word arena

WEIGHTS = [None, 1, 1, 1, 4, 11, 22, 37, 47, 53, 50, 46, 38, 32, 25, 20, 18,
           14, 10, 8, 7, 6, 5, 4, 3, 3, 2, 2, 2, 2, 1, 1]
TABLE_BYTES = 8192 * 4 + 4  # bucket table and its sentinel slot
BUCKETS = 26 * 31 * 8192


class PoolExhausted(Exception):
    pass


class Arena:
    def __init__(self, kb):
        self.kb = kb
        per_letter = kb * 1024
        self.pool_size = [None] + [per_letter * WEIGHTS[L] // 31 for L in range(1, 32)]
        self.total_bytes = 26 * sum(self.pool_size[1:]) + 1
        self.allocated_mb = (self.total_bytes >> 20) + 1
        self.used = {}  # (letter, L) -> bytes used, table included
        self.high_water = [None] + [TABLE_BYTES] * 31

    def carve(self, letter, L, n):
        used = self.used.get((letter, L), TABLE_BYTES)
        if used + n >= self.pool_size[L]:
            raise PoolExhausted()
        self.used[(letter, L)] = used + n
        self.high_water[L] = max(self.high_water[L], used + n)


# ---------------------------------------------------------------- word stores


class BstNode:
    def __init__(self, key):
        self.key, self.left, self.right = key, None, None


class BstForest:
    """Unbalanced binary search trees, one per bucket."""

    def __init__(self, arena):
        self.arena, self.roots = arena, {}
        self.attempts = self.distinct = 0

    def find_put(self, word):
        L, letter = len(word), word[0] - 97
        slot = (letter, L, dov_hash3plus(word))
        node = self.roots.get(slot)
        if node is None:
            self.arena.carve(letter, L, 8 + L)
            self.roots[slot] = BstNode(word)
            self.distinct += 1
            return
        while True:
            if node.key == word:
                self.attempts += 1
                return
            side = "left" if node.key > word else "right"
            nxt = getattr(node, side)
            if nxt is not None:
                self.attempts += 1
                node = nxt
                continue
            # A word that finds no room leaves its last comparison uncounted.
            self.arena.carve(letter, L, 8 + L)
            setattr(node, side, BstNode(word))
            self.distinct += 1
            self.attempts += 1
            return


class BtNode:
    def __init__(self, key1):
        self.key1, self.key2 = key1, None  # None: empty second key
        self.left = self.middle = self.right = None


class PathOverflow(Exception):
    pass


class BTreeForest:
    """B-trees of order 3, one per bucket."""

    PATH_LIMIT = 98304

    def __init__(self, arena):
        self.arena, self.roots = arena, {}
        self.attempts = self.distinct = 0

    @staticmethod
    def direction(node, word):
        """(link, comparisons) at one node; link None means the word is here."""
        if node.key1 > word:
            return "left", 1
        if node.key1 == word:
            return None, 1
        if node.key2 is None:
            return "middle", 1
        if node.key2 > word:
            return "middle", 2
        if node.key2 == word:
            return None, 2
        return "right", 2

    def find_put(self, word):
        L, letter = len(word), word[0] - 97
        size = 12 + 2 * L
        slot = (letter, L, dov_hash3plus(word))
        root = self.roots.get(slot)
        if root is None:
            self.arena.carve(letter, L, size)
            self.roots[slot] = BtNode(word)
            self.distinct += 1
            return
        comparisons, node = 0, root
        while True:
            link, c = self.direction(node, word)
            comparisons += c
            if link is None or getattr(node, link) is None:
                break
            node = getattr(node, link)
        self.attempts += comparisons - 1
        if link is None:
            return
        path, node = [], root
        while node is not None:
            link, _ = self.direction(node, word)
            if len(path) == self.PATH_LIMIT:
                raise PathOverflow()
            path.append((node, link))
            node = getattr(node, link)
        leaf, place = path[-1]
        if leaf.key2 is None:
            if place == "left":
                leaf.key2, leaf.key1 = leaf.key1, word
            else:
                leaf.key2 = word
            self.distinct += 1
            return
        self.distinct += 1
        self.arena.carve(letter, L, size)
        if place == "left":
            promoted, leaf.key1, right = leaf.key1, word, BtNode(leaf.key2)
        elif place == "middle":
            promoted, right = word, BtNode(leaf.key2)
        else:
            promoted, right = leaf.key2, BtNode(word)
        leaf.key2 = None
        s, r, i = leaf, right, len(path) - 1
        while i > 0:
            i -= 1
            p, where = path[i]
            if p.key2 is None:
                if where == "left":
                    p.key2, p.key1 = p.key1, promoted
                    p.right, p.middle = p.middle, r
                else:
                    p.key2, p.right = promoted, r
                return
            u = promoted
            self.arena.carve(letter, L, size)
            if where == "left":
                m = BtNode(p.key2)
                promoted, p.key1 = p.key1, u
                m.left, m.middle, p.middle = p.middle, p.right, r
            elif where == "middle":
                m = BtNode(p.key2)
                promoted = u
                m.left, m.middle = r, p.right
            else:
                m = BtNode(u)
                promoted = p.key2
                m.left, m.middle = s, r
            p.key2 = None  # its right link stays, stale
            s, r = p, m
        self.arena.carve(letter, L, size)
        q = BtNode(promoted)
        q.left, q.middle = s, r
        self.roots[slot] = q


# ------------------------------------------------------- forest statistics


def floor_log2(x):
    if x == 0:
        return -1
    r = 0
    if x > 0xFFFF:
        x >>= 16
        r = 16
    if x > 0xFF:
        x >>= 8
        r += 8
    if x > 0xF:
        x >>= 4
        r += 4
    if x > 3:
        x >>= 2
        r += 2
    if x >= 2:
        r += 1
    return r


class ProcessEnd(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


BST_FRAMES = 49152


def bst_walk(root, visit):
    """The flush's walk, right side first: visit(node, depth) in decreasing
    word order. Returns (nodes, peak, leaves)."""
    stack, node, d, nodes, peak, leaves = [], root, 0, 0, 0, 0
    while True:
        while node is not None:
            if len(stack) == BST_FRAMES:
                raise ProcessEnd(13)
            if node.left is None and node.right is None:
                leaves += 1
            d += 1
            peak = max(peak, d)
            stack.append((node, d))
            node = node.right
        if not stack:
            return nodes, peak, leaves
        node, d = stack.pop()
        visit(node, d)
        nodes += 1
        node = node.left


class ForestStats:
    def __init__(self):
        self.leaf_total = 0
        self.max_nodes, self.max_nodes_trees, self.max_nodes_peak, self.max_nodes_leaves = 0, 0, 1, 1
        self.max_peak, self.max_peak_trees, self.max_peak_nodes, self.max_peak_leaves = 0, 0, 1, 1
        self.max_leaves, self.max_leaves_trees, self.max_leaves_nodes, self.max_leaves_peak = 0, 0, 1, 1
        self.tallest_at = None

    def record(self, slot, nodes, peak, leaves):
        self.leaf_total += leaves
        if nodes > self.max_nodes:
            self.max_nodes, self.max_nodes_trees, self.max_nodes_peak, self.max_nodes_leaves = nodes, 1, peak, leaves
        elif nodes == self.max_nodes:
            self.max_nodes_trees += 1
        if peak > self.max_peak:
            self.max_peak, self.max_peak_trees, self.max_peak_nodes, self.max_peak_leaves = peak, 1, nodes, leaves
            self.tallest_at = slot
        elif peak == self.max_peak:
            self.max_peak_trees += 1
        if leaves > self.max_leaves:
            self.max_leaves, self.max_leaves_trees, self.max_leaves_nodes, self.max_leaves_peak = leaves, 1, nodes, peak
        elif leaves == self.max_leaves:
            self.max_leaves_trees += 1

    @property
    def balanced_peak(self):
        return floor_log2(self.max_nodes) + 1


def dump_lines(root):
    """The tallest-tree drawing, one line per node."""
    lines = []

    def visit(node, d):
        lines.append(" " * d + ("]" if node.left else "[") + node.key.decode()
                     + ("[" if node.right else "]") + (" ROOT" if d == 1 else "") + "\n")
    bst_walk(root, visit)
    return lines


# ---------------------------------------------------------------- the run

BANNER = (
    # The line's end after "revision 13++" is the program's own choice.
    "Quorvander(Fast Greedy Word-Ripper), revision 13++, 64-bit console build\n"
    "Quorvander: 'Oh, well, didn't you hear? Bigger is good, but jumbo is dear.'\n"
    "Zolt: Let's see what a 4-way hash + 6,602,752 Binary-Search-Trees can give us,\n"
    "      also the performance of a 4-way hash + 6,602,752 B-Trees of order 3.\n")
LEGEND = (
    "Legend:\n"
    "At left side of the word - '[' means no left successor\n"
    "At left side of the word - ']' means left successor exists\n"
    "At right side of the word - ']' means no right successor\n"
    "At right side of the word - '[' means right successor exists\n")
EXHAUSTED = "Quorvander: Failure! Increment 'Memory for each Letter' parameter(third one)!"
SPINNER = "/-\\|"
SORT_HEADINGS = {
    "A": "Sorting(with 'InsertionSort') ...",
    "B": "Sorting(with 'InsertionX26Sort') ...\n",
    "C": "Sorting(with 'MultiKeyQuickSortSort' by J. Bentley and R. Sedgewick) ...",
    "D": "Sorting(with 'MultiKeyQuickSortX26Sort' by J. Bentley and R. Sedgewick) ...\n",
}
# The reloaded list's pointers are 8 bytes each in the 64-bit build (the
# program's choice; the 32-bit builds take 4).
POINTER_BYTES = 8
ELAPSED = 1  # masked in every line that shows it



class NotModelled(Exception):
    pass


def parse_memory(text):
    t = text.lstrip(" \t\n\v\f\r")
    sign = 1
    if t[:1] in ("+", "-"):
        sign, t = (-1 if t[0] == "-" else 1), t[1:]
    n = 0
    for ch in t:
        if not ch.isdigit():
            break
        n = n * 10 + int(ch)
    value = sign * n
    if value > 10506:
        raise NotModelled("a memory parameter above 10506 KB")
    return value if value > 1022 else 1023


class Run:
    def __init__(self, workdir, params):
        self.dir, self.params = workdir, params
        self.console = []
        self.log = []
        self.output = None  # bytes of the output file, None while it does not exist

    def out(self, text):
        self.console.append(text)

    def logged(self, text):
        self.log.append(text)

    def path(self, name):
        return os.path.join(self.dir, name)

    def execute(self):
        self.out(BANNER)
        n = len(self.params)
        if not 2 <= n <= 5:
            raise NotModelled("the usage screen")
        list_path, self.output_path = self.params[0], self.params[1]
        if not os.path.exists(self.path(list_path)):
            self.out("Quorvander: Can't open file %s \n" % list_path)
            raise ProcessEnd(1)
        if not os.path.isfile(self.path(list_path)):
            raise NotModelled("a file list that is no regular file")
        with open(self.path(list_path), "rb") as f:
            list_bytes = f.read()
        self.out("Size of input file with files for Quorvandering: %s\n" % plain(len(list_bytes)))
        if os.path.lexists(self.path(LOG_NAME)) and not os.path.isfile(self.path(LOG_NAME)):
            raise NotModelled("a log that is no regular file")
        self.list_path = list_path
        self.tree_y = n >= 3 and self.params[-1][:1] in ("Y", "y")
        self.kb = parse_memory(self.params[2]) if n >= 3 else 1023
        sort_param = self.params[3] if n >= 4 else self.params[2] if n == 3 else ""
        self.sort = sort_param[:1].upper() if sort_param[:1] in tuple("AaBbCc") else "D"

        self.arena = Arena(self.kb)
        self.logged("Quorvander report:\n")
        self.out("Allocated memory in MB: %s\n" % plain(self.arena.allocated_mb))
        self.store = (BTreeForest if self.tree_y else BstForest)(self.arena)
        self.bytes = self.files = self.lines = self.words = 0
        self.spin = 0
        self.scan_list(list_bytes)
        self.flush()
        self.report()
        self.sort_phase()
        raise ProcessEnd(0)

    # -- scan

    def scan_list(self, data):
        # A byte-order mark at the start is dropped; every line that is not
        # empty names a file, the last one too; a line of more than 255
        # characters stops the run as a file that cannot be opened, with its
        # first 255 characters.
        if data[:3] == b"\xef\xbb\xbf":
            data = data[3:]
        for line in data.split(b"\n"):
            line = line.replace(b"\r", b"")
            if len(line) > 255:
                self.out("Quorvander: Can't open file %s \n" % line[:255].split(b"\0", 1)[0].decode("latin-1"))
                raise ProcessEnd(1)
            if line:
                self.scan_file(line)

    def scan_file(self, raw):
        name = raw.split(b"\0", 1)[0]
        full = os.path.join(os.fsencode(self.dir), name)
        if not os.path.exists(full):
            self.out("Quorvander: Can't open file %s \n" % name.decode("latin-1"))
            raise ProcessEnd(1)
        try:
            if not os.path.isfile(full):
                raise OSError()
            with open(full, "rb") as f:
                data = f.read()
        except OSError:
            raise NotModelled("a listed file that is no readable regular file")
        size = len(data)
        self.out("Size of Input TEXTual file: %s\n" % comma(size))
        self.bytes += size
        self.files += 1
        for word, end in words_of(data):
            self.words += 1
            if self.words & 0xFFFFF == 0:
                self.progress("\r", 64 * end // size)
            try:
                self.store.find_put(word)
            except PoolExhausted:
                self.lines += data.count(b"\n", 0, end + 1)
                self.failure_report()
                raise ProcessEnd(1)
            except PathOverflow:
                self.out("\nQuorvander: Failure! 'B-tree order 3' simulated stack overflow!\n")
                raise ProcessEnd(13)
        self.lines += data.count(b"\n")
        self.progress("\n", 64)

    def progress(self, end, done):
        self.spin = (self.spin + 1) % 4
        self.out("%s; Word count: %s of them %s distinct; Done: %d/64%s"
                 % (SPINNER[self.spin - 1], comma(self.words), comma(self.store.distinct), done, end))

    # -- flush and statistics

    def flush(self):
        self.out("Flushing unsorted words ...\n")
        if os.path.isdir(self.path(self.output_path)):
            raise NotModelled("an output path that cannot be created")
        self.trees = len(self.store.roots)
        self.words_out = []
        self.stats = ForestStats()
        for slot in sorted(self.store.roots):
            root = self.store.roots[slot]
            if self.tree_y:
                self.words_out += btree_keys(root)
            else:
                try:
                    measure = bst_walk(root, lambda node, d: self.words_out.append(node.key))
                except ProcessEnd:
                    self.out("\nQuorvander: Failure! BST simulated stack overflow, too high BST!\n")
                    raise
                self.stats.record(slot, *measure)
        self.word_bytes = sum(len(w) for w in self.words_out)
        self.output = b"".join(w + b"\r\n" for w in self.words_out)
        if not self.tree_y:
            self.dump()

    def dump(self):
        st = self.stats
        if st.tallest_at is not None:
            self.logged("A(not always THE) Binary-Search-Tree with the longest path(height, PEAK, number of levels):\n")
            self.log += dump_lines(self.store.roots[st.tallest_at])
        self.logged("Above Binary-Search-Tree with MaxPEAK = %s has NODEs = %s and LEAFs = %s\n"
                    % (comma(st.max_peak), comma(st.max_peak_nodes), comma(st.max_peak_leaves)))
        self.logged(LEGEND)

    def memory_lines(self):
        """The 31 per-length lines; returns (occupied, given, next time)."""
        a = self.arena
        next_time = sum_occupied = sum_given = 0
        for L in range(1, 32):
            occupied = (a.high_water[L] >> 10) + 1
            given = (a.pool_size[L] >> 10) + 1
            use = ((a.high_water[L] * 100) & U32) // a.pool_size[L]
            need = occupied * 31 // WEIGHTS[L]
            self.logged("Words with length %s occupy %sKB of %sKB given i.e. %s%% utilization\n"
                        % (two_digits(L), kb_field(occupied), kb_field(given), two_digits(use)))
            if need > next_time:
                next_time = need + 1
            sum_occupied += occupied
            sum_given += given
        return sum_occupied, sum_given, next_time

    def attempts_line(self):
        if self.tree_y:
            return "Total Attempts to Find/Put WORDs into B-trees order 3: %s\n" % comma(self.store.attempts)
        return "Total Attempts to Find/Put WORDs into Binary-Search-Trees: %s\n" % comma(self.store.attempts)

    def counter_lines(self):
        self.logged("Input File with a list of TEXTual Files: %s\n" % self.list_path)
        self.logged("Size of all TEXTual Files: %s\n" % comma(self.bytes))
        self.logged("Word count: %s of them %s distinct\n" % (comma(self.words), comma(self.store.distinct)))
        self.logged("Number Of Files: %s\n" % plain(self.files))
        self.logged("Number Of Lines: %s\n" % plain(self.lines))
        self.logged("Allocated memory in MB: %s\n" % plain(self.arena.allocated_mb))

    def failure_report(self):
        self.out("\n%s\n" % EXHAUSTED)
        self.counter_lines()
        self.logged(self.attempts_line())
        self.memory_lines()
        self.logged("Used value for third parameter in KB: %s\n" % plain(self.kb))
        self.logged("%s\n\n" % EXHAUSTED)

    def report(self):
        self.out("Time for making unsorted wordlist: %d second(s)\n" % ELAPSED)
        self.logged("Bytes per second performance: %sB/s\n" % comma(self.bytes // ELAPSED))
        self.logged("Words per second performance: %sW/s\n" % comma(self.words // ELAPSED))
        self.counter_lines()
        self.logged("Number Of Trees(GREATER THE BETTER): %s\n" % plain(self.trees))
        self.logged("Forest population(Hash Function Quality regarding Collisions i.e. Hash Table Utilization): %s%%\n"
                    % plain(((self.trees * 100) & U32) // BUCKETS))
        self.logged("Number Of Hash Collisions(Distinct WORDs - Number Of Trees): %s\n"
                    % plain((self.store.distinct - self.trees) & U32))
        st = self.stats
        if not self.tree_y:
            self.logged("Maximum Attempts to Find/Put a WORD into a Binary-Search-Tree: '%s'\n" % comma(st.max_peak))
        self.logged(self.attempts_line())
        if not self.tree_y:
            self.logged("Total Number of LEAFs in Binary-Search-Trees(GREATER THE BETTER): %s\n" % comma(st.leaf_total))
            self.logged("Perfectly-Balanced-Binary-Search-Tree for MaxNODEs = %s must have PEAK = %s = rounding down of integer (1+lb(%s))\n"
                        % (comma(st.max_nodes), comma(st.balanced_peak), comma(st.max_nodes)))
            self.logged("Binary-Search-Tree(1st out of %s) with MaxNODEs = %s has PEAK = %s and LEAFs = %s\n"
                        % tuple(map(comma, (st.max_nodes_trees, st.max_nodes, st.max_nodes_peak, st.max_nodes_leaves))))
            self.logged("Binary-Search-Tree(1st out of %s) with MaxPEAK = '%s' has NODEs = %s and LEAFs = %s\n"
                        % tuple(map(comma, (st.max_peak_trees, st.max_peak, st.max_peak_nodes, st.max_peak_leaves))))
            self.logged("Binary-Search-Tree(1st out of %s) with MaxLEAFs = %s has NODEs = %s and PEAK = %s\n"
                        % tuple(map(comma, (st.max_leaves_trees, st.max_leaves, st.max_leaves_nodes, st.max_leaves_peak))))
        sum_occupied, sum_given, next_time = self.memory_lines()
        self.logged("Total pseudo(including hash table) memory utilization: %s%%\n"
                    % percent_field((sum_occupied * 100 // sum_given) & U32))
        self.logged("Total real(wordlist's words VS allocated block) memory utilization: %s/1000\n"
                    % signed_plain(1000 * self.word_bytes // self.arena.total_bytes))
        self.logged("Used value for third parameter in KB: %s\n" % plain(self.kb))
        self.logged("Use next time as third parameter: %s-\n" % plain(next_time))
        self.logged("Time for making unsorted wordlist: %d second(s)\n" % ELAPSED)

    # -- sort phase

    def sort_phase(self):
        self.out("Deallocated memory in MB: %s\n" % plain(self.arena.allocated_mb))
        size, count = len(self.output), len(self.words_out)
        self.out("Allocated memory for words in MB: %s\n" % plain((size >> 20) + 1))
        self.out("Allocated memory for pointers-to-words in MB: %s\n" % plain(((count * POINTER_BYTES) >> 20) + 1))
        self.out(SORT_HEADINGS[self.sort])
        if self.sort in "BD":
            for p in range(1, 27):
                self.out("Sort pass %s/26 ...\r" % two_digits(p))
        self.out("\nFlushing sorted words ...\n")
        self.output = b"".join(w + b"\r\n" for w in sorted(self.words_out))
        self.out("Time for sorting unsorted wordlist: %d second(s)\n" % ELAPSED)
        self.logged("Time for sorting unsorted wordlist: %d second(s)\n\n" % ELAPSED)
        self.out("Quorvander: Done.\n")


def btree_keys(root):
    """Every key of a B-tree. Their order is not the flush's, which only the
    unsorted word list shows, and the sort phase rewrites that."""
    keys, todo = [], [root]
    while todo:
        node = todo.pop()
        if node is None:
            continue
        keys.append(node.key1)
        if node.key2 is not None:
            keys.append(node.key2)
            todo.append(node.right)
        todo += [node.left, node.middle]
    return keys


def kb_field(kb):
    # A size of 10,000 KB or more does not fit the five characters; the
    # program shows it whole in comma form.
    return five_chars(kb) if kb < 10000 else comma(kb)


def percent_field(percent):
    # Likewise a total of 100%: shown whole by the program.
    return two_digits(percent) if percent < 100 else comma(percent)


# ---------------------------------------------------------------- self-check


def self_check():
    """Small runs worked out by hand, so that a fault in the model shows
    before it is trusted with the goldens."""
    for word, h in ((b"a", 353), (b"z", 6778), (b"zz", 115), (b"abc", 88), (b"the", 6525),
                    (b"ab", 810), (b"ba", 809), (b"bake", 3341), (b"bbal", 3341), (b"beci", 3341)):
        assert dov_hash3plus(word) == h, word
    # bake: x = 98^97^107^101 = 13, s = 98+2*97+3*107+4*101 = 1017 = 4*251+13,
    # so 13*256+13 = 3341, and bbal and beci land in the same bucket.
    #
    # beci, bake, bbal, bake in one bucket, binary search trees:
    #   beci          root, no attempt
    #   bake          left of beci: 1 comparison            attempts 1
    #   bbal          beci, then bake, right of it: 2       attempts 3
    #   bake again    beci, bake found: 2                    attempts 5
    # The tree is beci / left bake / right bbal: 3 nodes, PEAK 3, 1 leaf,
    # drawn as " ]beci] ROOT", "   [bbal]", "  [bake[".
    arena = Arena(1023)
    bst = BstForest(arena)
    totals = []
    for w in (b"beci", b"bake", b"bbal", b"bake"):
        bst.find_put(w)
        totals.append(bst.attempts)
    assert totals == [0, 1, 3, 5] and bst.distinct == 3, totals
    root = bst.roots[(1, 4, 3341)]
    assert bst_walk(root, lambda n, d: None) == (3, 3, 1)
    assert dump_lines(root) == [" ]beci] ROOT\n", "   [bbal]\n", "  [bake[\n"]
    assert arena.high_water[4] == 32772 + 3 * 12
    #
    # The same words as B-trees of order 3:
    #   beci          root [beci], no attempt
    #   bake          key1 beci sorts after it: 1 comparison, 0 attempts;
    #                 the leaf becomes [bake, beci]
    #   bbal          key1 bake, key2 beci: 2 comparisons, 1 attempt; the
    #                 full leaf splits: root [bbal], left [bake], middle [beci]
    #   bake again    bbal, then bake found as key1: 2 comparisons, 1 attempt
    # Three nodes of 12 + 2*4 = 20 bytes.
    arena = Arena(1023)
    bt = BTreeForest(arena)
    totals = []
    for w in (b"beci", b"bake", b"bbal", b"bake"):
        bt.find_put(w)
        totals.append(bt.attempts)
    assert totals == [0, 0, 1, 2] and bt.distinct == 3, totals
    root = bt.roots[(1, 4, 3341)]
    assert (root.key1, root.key2, root.left.key1, root.middle.key1) == (b"bbal", None, b"bake", b"beci")
    assert arena.high_water[4] == 32772 + 3 * 20
    assert [floor_log2(x) for x in (0, 1, 2, 3, 4, 65535, 65536, U32)] == [-1, 0, 1, 1, 2, 15, 16, 31]
    assert (comma(0), comma(1000), comma(U64)) == ("0", "1,000", "18,446,744,073,709,551,615")
    assert (five_chars(33), two_digits(9), five_chars(12345), two_digits(100)) == ("0,033", "09", "2,345", "00")
    a = Arena(1023)
    assert (a.total_bytes, a.allocated_mb, a.pool_size[9]) == (418209793, 399, 1790976)


# ---------------------------------------------------------------- cases


def model_case(case, variant):
    """(exit code, console, {file name: bytes}) that the model gives for a
    case, or for one variant of a table."""
    values = None if variant is None else variant.values
    if os.path.exists(os.path.join(case, "check.sh")):
        # Its fixtures can have helpers that only its check.sh takes down.
        raise NotModelled("a case with check.sh")
    with tempfile.TemporaryDirectory(prefix="quorvander-model-") as workdir:
        copy_inputs(case, workdir)
        setup = os.path.join(case, "setup.sh")
        if os.path.exists(setup):
            env = dict(os.environ, **{k: text_of(v) for k, v in (values or {}).items()})
            subprocess.run(["bash", setup], cwd=workdir, env=env, check=True)
        old_log = b""
        if os.path.isfile(os.path.join(workdir, LOG_NAME)):
            with open(os.path.join(workdir, LOG_NAME), "rb") as f:
                old_log = f.read()
        run = Run(workdir, read_params(case, variant))
        try:
            run.execute()
        except ProcessEnd as end:
            code = end.code & 0xFF
        files = {}
        if run.log:
            files[LOG_NAME] = mask(old_log + "".join(run.log).encode("latin-1"))
        elif old_log:
            files[LOG_NAME] = old_log
        if run.output is not None:
            files[run.output_path] = run.output
        return code, mask("".join(run.console).encode("latin-1")), files


def first_line_difference(name, want, got):
    a, b = want.split(b"\n"), got.split(b"\n")
    for i in range(max(len(a), len(b))):
        x = a[i] if i < len(a) else b"(none)"
        y = b[i] if i < len(b) else b"(none)"
        if x != y:
            return "%s line %d: golden %r, model %r" % (name, i + 1, x, y)
    return "%s differs" % name


def check_case(case, variant):
    code, console, files = model_case(case, variant)
    values = None if variant is None else variant.values
    expected = os.path.join(case, "expected")
    problems = []
    with open(os.path.join(expected, "exit"), "rb") as f:
        want_code = int(fill(f.read(), values).decode().strip())
    if want_code != code:
        problems.append("exit: golden %d, model %d" % (want_code, code))
    with open(os.path.join(expected, "stdout"), "rb") as f:
        want = fill(f.read(), values)
    if want != console:
        problems.append(first_line_difference("stdout", want, console))
    golden_files = os.path.join(expected, "files")
    names = sorted(os.listdir(golden_files)) if os.path.isdir(golden_files) else []
    for name in names:
        if name.endswith(".absent"):
            if name[:-len(".absent")] in files:
                problems.append("%s: golden absent, model writes it" % name[:-len(".absent")])
            continue
        with open(os.path.join(golden_files, name), "rb") as f:
            want = fill(f.read(), values)
        if name not in files:
            problems.append("%s: golden has it, model writes none" % name)
        elif files[name] != want:
            problems.append(first_line_difference(name, want, files[name]))
    return problems


def main(argv):
    if not argv:
        print("usage: stats_model.py CASE_FOLDER...", file=sys.stderr)
        return 2
    self_check()
    failed = 0
    for case in argv:
        case = os.path.abspath(case)
        try:
            if not os.path.isdir(os.path.join(case, "expected")):
                raise NotModelled("no case folder with expected files")
            variants = read_variants(case) or [None]
        except NotModelled as e:
            variants, failed = [], failed + 1
            print("FAIL %s\n  not covered by the model: %s" % (os.path.basename(case), e))
        for variant in variants:
            label = os.path.basename(case) + ("" if variant is None else "." + variant.name)
            try:
                problems = check_case(case, variant)
            except NotModelled as e:
                problems = ["not covered by the model: %s" % e]
            if problems:
                failed += 1
                print("FAIL %s" % label)
                for p in problems:
                    print("  " + p)
            else:
                print("ok %s" % label)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
