# Nothing is made in the device's place, not even a temporary file.
[ ! -e "$OUT" ] && [ -z "$(ls sub)" ]
