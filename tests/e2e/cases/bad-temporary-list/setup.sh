# Only the failed sorted write finds a word list of an earlier run in place.
if [ -n "$OLD_LIST" ]; then mv old-list out; else rm old-list; fi
