# The same corpus as same-bucket-long-words, stored in B-trees.
cp "$(dirname "$0")/../same-bucket-long-words/input/"* .
