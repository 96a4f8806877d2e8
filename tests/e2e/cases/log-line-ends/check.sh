# The log's lines end as the system's text files do: CR LF for the Windows
# program, LF for the Linux one.
python3 - "${QUORVANDER_WINE:+crlf}" <<'PY'
import sys
log = open("Quorvander.LOG", "rb").read()
lines = log.count(b"\n")
ends = log.count(b"\r\n") if sys.argv[1] else lines - log.count(b"\r")
if lines < 10 or ends != lines or log.count(b"\r") != log.count(b"\r\n"):
    sys.exit("Quorvander.LOG has %d line feeds, %d of them ending lines as they should" % (lines, ends))
PY
