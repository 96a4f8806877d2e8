# One run of 100,000,000 letters between two words: the run is no word.
{ printf 'before '; head -c 100000000 /dev/zero | tr '\0' 'Q'; printf ' behind\n'; } > run.txt
