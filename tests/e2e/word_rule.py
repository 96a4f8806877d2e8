"""The word rule, for the checks that model a run: a word is a run of 1 to
31 ASCII letters (A-Z, a-z), folded to lower case and ended by any other
byte. A run of 32 letters or more is no word at all, and neither is a run
that the end of its file cuts off. It shares no code with the program.
"""
import re

LONGEST_WORD = 31
# A run of letters with the byte that ends it after it.
_RUN = re.compile(rb"[A-Za-z]+(?=[^A-Za-z])")


def words(data):
    """(word, end) for every word of one file's bytes, in order; end is the
    index of the byte that ends the word."""
    for m in _RUN.finditer(data):
        if m.end() - m.start() <= LONGEST_WORD:
            yield m.group().lower(), m.end()
