# The directory is left as it was: empty.
[ -d outdir ] && [ -z "$(ls -A outdir)" ]
