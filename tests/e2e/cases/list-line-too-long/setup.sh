# a.txt, $BLANKS empty lines, then a line of $LENGTH characters (a file of
# its first 255 exists, so that only the length can stop the run), then b.txt.
long=$(head -c "$LENGTH" /dev/zero | tr '\0' q)
printf 'no words\n' > "${long:0:255}"
{ printf 'a.txt\n'; head -c "$BLANKS" /dev/zero | tr '\0' '\n'; printf '%s\nb.txt\n' "$long"; } > list
