#!/usr/bin/env bash
# merge_wordlists_test.sh [--wine] [--fault-shim SHIM] MERGE [QUORVANDER]:
# checks the merge tool MERGE (quorvander-merge-wordlists, or its .exe under
# Wine with --wine) on a table of lists, on inputs it must refuse, on the
# outputs it must replace as they stand or refuse, on its options and, given
# QUORVANDER, on shards of a corpus: the merged word lists of shards run in
# parallel must equal, byte for byte, the word list of one run over the
# whole file list. Given the fault shim (Linux), also on interrupts, a full
# disk and a failing read.
set -euo pipefail
wine=()
shim=
while [ $# -gt 0 ]; do
  case $1 in
    --wine) wine=(wine); export WINEDEBUG=${WINEDEBUG:--all}; shift ;;
    --fault-shim) shim=$(realpath "$2"); shift 2 ;;
    *) break ;;
  esac
done
merge_program=$(realpath "$1")
prog=${2:+$(realpath "$2")}
merge() { "${wine[@]}" "$merge_program" "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A word list from words separated by blanks; "-" is the empty list.
wordlist() {
  : > "$1"
  [ "$2" = "-" ] && return
  for w in $2; do printf '%s\r\n' "$w" >> "$1"; done
}

# name | input lists, separated by "/" | expected merged list
cases=(
  "one list|a b c|a b c"
  "interleaved|a c e/b d f|a b c d e f"
  "prefixes first|abc/ab/a|a ab abc"
  "prefix against longer word|ab abd/abc abcd|ab abc abcd abd"
  "repeats across lists|be go/be it/go it|be go it"
  "same list twice|x yy zzz/x yy zzz|x yy zzz"
  "empty and full|-/m n|m n"
  "all empty|-/-|-"
  "31 letters|dichlorodiphenyltrichloroethane/dichlorodiphenyltrichloroethan z|dichlorodiphenyltrichloroethan dichlorodiphenyltrichloroethane z"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name inputs expected <<< "$c"
  IFS='/' read -r -a lists <<< "$inputs"
  files=()
  for i in "${!lists[@]}"; do
    wordlist "in$i" "${lists[$i]}"
    files+=("in$i")
  done
  wordlist want "$expected"
  rm -f merged
  if ! merge merged "${files[@]}"; then
    fail "$name: the merge failed"
  elif ! cmp -s merged want; then
    fail "$name: got $(od -An -c merged | tr -s ' ' | head -c 200)"
  fi
  rm -f in* merged want
done

# The output may be one of its inputs.
wordlist acc "b d"
wordlist more "a c d"
if merge acc acc more; then
  wordlist want "a b c d"
  cmp -s acc want || fail "output as input: wrong result"
  [ "$(ls)" = "$(printf '%s\n' acc more want)" ] || fail "output as input: leaves $(ls | tr '\n' ' ')"
else
  fail "output as input: the merge failed"
fi
rm -f acc more want

# Names outside any one code page, for inputs and output alike (Wine maps
# UTF-8 names only under a UTF-8 locale).
wordlist 'λέξεις-日本' "a c"
wordlist 'aux.txt' "b"
if LC_ALL=C.UTF-8 merge 'σύνολο-全部' 'λέξεις-日本' 'aux.txt'; then
  wordlist want "a b c"
  cmp -s 'σύνολο-全部' want || fail "names outside ASCII: wrong result"
else
  fail "names outside ASCII: the merge failed"
fi
rm -f 'λέξεις-日本' 'aux.txt' 'σύνολο-全部' want

# Inputs that are not word lists are refused, named with their bad line on
# standard error, and the output is not written.
printf 'a\r\nb\r\n' > good
printf 'a\nb\n' > lf-ends
printf 'b\r\na\r\n' > unsorted
printf 'a\r\na\r\n' > repeated
printf 'Abc\r\n' > capital
printf 'a1\r\n' > digit
printf 'a\r\nb' > no-last-end
printf 'a\r\nb\r' > last-cr-only
printf 'abcdefghijklmnopqrstuvwxyzabcdef\r\n' > too-long
printf '\r\n' > empty-line
mkdir a-directory
# input | line named in the message ("-": none, the input is missing or unreadable)
bad_inputs=(lf-ends:1 unsorted:2 repeated:2 capital:1 digit:1 no-last-end:2 last-cr-only:2
            too-long:1 empty-line:1 missing:- a-directory:-)
for entry in "${bad_inputs[@]}"; do
  bad=${entry%%:*} line=${entry#*:}
  rm -f out
  set +e
  merge out good "$bad" 2> err
  rc=$?
  set -e
  [ "$rc" -eq 1 ] || fail "input $bad: exit status $rc, not 1"
  [ ! -e out ] || fail "input $bad: output written"
  want="'$bad'"
  [ "$line" = - ] || want+=" line $line "
  grep -qF "$want" err || fail "input $bad: the message does not name $want: $(cat err)"
done
[ "$(ls | grep -c merging)" -eq 0 ] || fail "refused inputs: a temporary file stays"
printf 'old\r\n' > kept
merge kept good unsorted 2>/dev/null && fail "refused input over an existing output: exit status 0"
[ "$(cat kept)" = $'old\r' ] || fail "refused input: the existing output was changed"

# A name's control bytes are shown escaped: the message stays one line, and
# no byte of it speaks to the terminal.
# what | the merge's parameters | the name as standard error shows it
control_names=(
  "input|out good $'\\e[2J\\a-gone\\nlist'|cannot open '\\e[2J\\x07-gone\\nlist': "
  "output|$'no-folder/\\e]0;title\\a\\nout' good|cannot write 'no-folder/\\e]0;title\\x07\\nout': "
)
for c in "${control_names[@]}"; do
  IFS='|' read -r name params message <<< "$c"
  eval "params=($params)"
  set +e
  merge "${params[@]}" 2> err
  rc=$?
  set -e
  [ "$rc" -eq 1 ] || fail "$name named with control bytes: exit status $rc, not 1"
  [ "$(wc -l < err)" -eq 1 ] && grep -qF "$message" err ||
    fail "$name named with control bytes: standard error says $(od -An -c err | tr -s ' ')"
  ! LC_ALL=C grep -q $'[\x01-\x09\x0b\x0c\x0e-\x1f\x7f]' err ||
    fail "$name named with control bytes: a control byte reaches standard error"
done
rm -f out
# The notes after a merge show OUT's name escaped too: here an attribute of
# the old OUT that the system refuses to give the new one.
if [ -n "$shim" ] && [ ${#wine[@]} -eq 0 ] && command -v setfattr >/dev/null; then
  odd=$'o\e[2J\a\nut'
  wordlist "$odd" old
  setfattr -n user.origin -v kept "$odd"
  set +e
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 LD_PRELOAD=$shim FAULT_NO_XATTR=1 \
    merge "$odd" good 2> err
  rc=$?
  set -e
  [ "$rc" -eq 0 ] || fail "a note on OUT named with control bytes: exit status $rc, not 0"
  [ "$(wc -l < err)" -eq 1 ] &&
    grep -qF "'o\e[2J\x07\nut' does not keep the old file's extended attribute user.origin" err ||
    fail "a note on OUT named with control bytes: standard error says $(od -An -c err | tr -s ' ')"
  rm -f "$odd"
fi

# What names a merge's temporary files in folder $1.
temporaries() { find "$1" -maxdepth 1 -name '*merging*' | sort; }
# What a refused or failed merge must leave of path $1 as it was: the kind,
# file number, mode and owner of the path and of where its links lead, the
# bytes of a file, the names in a folder.
state() {
  stat -c '%F %i %a %u %t:%T' "$1"
  stat -L -c '%F %i %a %u %t:%T' "$1" 2>/dev/null || true
  if [ -f "$1" ]; then cksum < "$1"; fi
  if [ -d "$1" ]; then ls -A "$1"; fi
}
wordlist in0 "a c"
wordlist in1 "b"
wordlist merged "a b c"
inputs=("$tmp/in0" "$tmp/in1")

# OUT as it stands before the merge. Wine shows the Windows program neither
# the symlinks of Linux nor its modes (its files take Wine's own), so these
# rows are Linux's.
# name | setup in an empty folder | OUT | the file that must hold the list | its mode
out_cases=(
  "symlink to a private list in another folder|mkdir far; wordlist far/list old; chmod 600 far/list; ln -s far/list out|out|far/list|600"
  "symlink to no file yet|umask 027; ln -s new out|out|new|640"
  "private list|wordlist out old; chmod 600 out|out|out|600"
  "group-writable list|wordlist out old; chmod 664 out|out|out|664"
  "new list, umask 027|umask 027|out|out|640"
  "new list, umask 002|umask 002|out|out|664"
)
if [ ${#wine[@]} -eq 0 ]; then
  for c in "${out_cases[@]}"; do
    IFS='|' read -r name setup out holder mode <<< "$c"
    rm -rf c && mkdir c && cd c
    saved_umask=$(umask)
    eval "$setup"
    link=$(readlink "$out" || true)
    if merge "$out" "${inputs[@]}" 2> err; then
      cmp -s "$holder" ../merged || fail "OUT $name: '$holder' does not hold the merged list"
      [ "$(stat -c %a "$holder")" = "$mode" ] || fail "OUT $name: mode $(stat -c %a "$holder"), not $mode"
      if [ -n "$link" ]; then
        [ "$(readlink "$out" || true)" = "$link" ] || fail "OUT $name: the symlink is gone"
      fi
      [ -z "$(temporaries . ; temporaries "$(dirname "$holder")")" ] || fail "OUT $name: a temporary file stays"
    else
      fail "OUT $name: the merge failed: $(cat err)"
    fi
    umask "$saved_umask"
    cd "$tmp"
  done
fi

# Root writes where the shell's `>` of anyone else would be refused: the row
# runs as the user nobody then, in a folder that every user may write, so
# that only the file's own mode stops the merge.
as_other_user=()
other_user_missing=
if [ "$(id -u)" -eq 0 ]; then
  as_other_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chmod 755 "$tmp"
  chmod 644 "${inputs[@]}"
  if [ ${#wine[@]} -ne 0 ]; then
    other_user_missing="Wine runs nobody's program only in a prefix of nobody's own"
  elif ! "${as_other_user[@]}" test -x "$merge_program" 2>/dev/null; then
    other_user_missing="nobody cannot run $merge_program"
  fi
fi
# The real devices for a user, who may not write /dev; for root, device
# files of the same numbers in the test's folder, so that a merge that went
# wrong could not replace the machine's own.
device() {
  if [ "$(id -u)" -eq 0 ]; then
    mknod "$1" c "$2" "$3"
  else
    out=/dev/$1
  fi
}
# name | setup in an empty folder, which may set OUT ($out) | who runs the merge
refused_outs=(
  "folder|mkdir out; touch out/inside|self"
  "FIFO|mkfifo out|self"
  "socket|python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' out|self"
  "/dev/null|device null 1 3; out=\${out:-null}|self"
  "/dev/full|device full 1 7; out=\${out:-full}|self"
  "symlink to a FIFO|mkfifo fifo; ln -s fifo out|self"
  "list the user may not write|wordlist out old; chmod 444 out; chmod 777 .|other"
)
for c in "${refused_outs[@]}"; do
  IFS='|' read -r name setup runner <<< "$c"
  if [ "$runner" = other ] && [ -n "$other_user_missing" ]; then
    echo "SKIP: OUT $name: $other_user_missing"
    continue
  fi
  rm -rf c && mkdir c && cd c
  out=
  eval "$setup"
  out=${out:-out}
  before=$(state "$out")
  run=()
  [ "$runner" = other ] && run=("${as_other_user[@]}")
  set +e
  "${run[@]}" "${wine[@]}" "$merge_program" "$out" "${inputs[@]}" 2> err < /dev/null
  rc=$?
  set -e
  [ "$rc" -eq 1 ] || fail "OUT $name: exit status $rc, not 1"
  [ "$(state "$out")" = "$before" ] || fail "OUT $name: changed from $before to $(state "$out")"
  grep -qF "cannot write '$out': " err || fail "OUT $name: no reason on standard error: $(cat err)"
  [ -z "$(temporaries . ; temporaries "$(dirname "$out")")" ] || fail "OUT $name: a temporary file stays"
  cd "$tmp"
done
rm -rf c

if [ -n "$shim" ]; then
  # Lists of 200,000 words each, so that a merge stopped at its first write
  # is far from its end, and a full disk meets it in the middle.
  python3 - <<'PY'
import itertools, string
words = ["".join(t) for t in itertools.product(string.ascii_lowercase[:20], repeat=4)]
for k in range(2):
    with open("big%d" % k, "wb") as f:
        f.write(b"".join(w.encode() + b"\r\n" for w in words[k::2][:200000]))
PY
  asan=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

  # An interrupt in the merge: the shim stops the merge at the first write
  # to its temporary file; there the signal is sent and the merge let go.
  for sig in INT TERM HUP PIPE; do
    rm -rf c && mkdir c
    wordlist c/out old
    cp c/out c/old
    set +e
    report=$(cd c && python3 - "$sig" "$shim" "$asan" "$merge_program" out ../big0 ../big1 <<'PY' 2> ../err
import glob, os, signal, subprocess, sys
sig = getattr(signal, "SIG" + sys.argv[1])
env = dict(os.environ, LD_PRELOAD=sys.argv[2], ASAN_OPTIONS=sys.argv[3], FAULT_STOP_WRITE="O_TMPFILE")
def defaults():
    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
        signal.signal(s, signal.SIG_DFL)
p = subprocess.Popen(sys.argv[4:], env=env, preexec_fn=defaults)
_, status = os.waitpid(p.pid, os.WUNTRACED)
if not os.WIFSTOPPED(status):
    sys.exit("the merge ended before its first write")
print("temporary files at the stop:", len(glob.glob("*merging*")))
os.kill(p.pid, sig)
os.kill(p.pid, signal.SIGCONT)
_, status = os.waitpid(p.pid, 0)
print("ended by signal", os.WTERMSIG(status) if os.WIFSIGNALED(status) else "none")
PY
)
    set -e
    # Unnamed until it is whole, the temporary file has no name to find.
    want=$(printf 'temporary files at the stop: 0\nended by signal %d' "$(kill -l "$sig")")
    [ "$report" = "$want" ] || fail "SIG$sig in the merge: $report $(cat err)"
    cmp -s c/out c/old || fail "SIG$sig in the merge: OUT was changed"
    [ -z "$(temporaries c)" ] || fail "SIG$sig in the merge: a temporary file stays"
    grep -qxF "quorvander-merge-wordlists: interrupted; 'out' is left as it was" err ||
      fail "SIG$sig in the merge: no word of OUT on standard error: $(cat err)"
  done

  # name | fault | inputs | standard error
  faults=(
    "full disk in the merge|FAULT_FULL_WRITE=O_TMPFILE|../big0 ../big1|cannot write 'out': No space left on device"
    "full disk at the last flush|FAULT_FULL_WRITE=O_TMPFILE|../in0 ../in1|cannot write 'out': No space left on device"
    "read error of an input|FAULT_READ=../big1|../big0 ../big1|cannot read '../big1': Is a directory"
  )
  for c in "${faults[@]}"; do
    IFS='|' read -r name fault ins message <<< "$c"
    read -r -a ins <<< "$ins"
    rm -rf c && mkdir c
    wordlist c/out old
    cp c/out c/old
    set +e
    (cd c && env ASAN_OPTIONS="$asan" LD_PRELOAD="$shim" FAULT_FIRED=../fired "$fault" \
       "$merge_program" out "${ins[@]}" 2> ../err)
    rc=$?
    set -e
    [ -s fired ] || fail "$name: the shim put in no fault"
    [ "$rc" -eq 1 ] || fail "$name: exit status $rc, not 1"
    cmp -s c/out c/old || fail "$name: OUT was changed"
    [ -z "$(temporaries c)" ] || fail "$name: a temporary file stays"
    grep -qxF "quorvander-merge-wordlists: $message" err || fail "$name: standard error says $(cat err)"
    rm -f fired
  done
  rm -rf c big0 big1
fi
rm -f in0 in1 merged err

for args in "" "out"; do
  set +e
  # shellcheck disable=SC2086
  merge $args 2> err
  rc=$?
  set -e
  [ "$rc" -eq 2 ] || fail "usage '$args': exit status $rc, not 2"
  grep -q '^Usage: quorvander-merge-wordlists OUT IN\.\.\.' err || fail "usage '$args': no usage line"
done
merge --help > help || fail "--help: exit status $?"
grep -q '^Usage: quorvander-merge-wordlists OUT IN\.\.\.' help || fail "--help: no usage line"
merge --version > version || fail "--version: exit status $?"
grep -qE '^quorvander-merge-wordlists [0-9]+\.[0-9]+'$'\r''?$' version ||
  fail "--version prints $(cat version)"

if [ -z "$prog" ]; then
  [ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
  echo "quorvander-merge-wordlists: all checks passed"
  exit 0
fi

# Shards. Every file has words of its own and shares others; the text holds
# the cases a tokenizer trips on.
mkdir corpus
python3 - corpus <<'EOF'
import os, random, sys
rnd = random.Random(8)
seps = [b" ", b"\n", b"\r\n", b"'", b"-", b"0", b"_", b"\xc3\xa9", b"\xff", b"\x00", b", "]
letters = "abcdefghijklmnopqrstuvwxyz"
shared = ["".join(rnd.choice(letters) for _ in range(rnd.randint(1, 9))) for _ in range(500)]
for k in range(12):
    own = ["".join(rnd.choice(letters) for _ in range(rnd.randint(1, 36))) for _ in range(1500)]
    out = bytearray()
    for _ in range(6000):
        w = rnd.choice(own if rnd.random() < 0.6 else shared)
        if rnd.random() < 0.3:
            w = w.upper() if rnd.random() < 0.5 else w.capitalize()
        out += w.encode() + rnd.choice(seps)
    out += b"lastwordwithoutlineend"
    with open(os.path.join(sys.argv[1], "part%02d.txt" % k), "wb") as f:
        f.write(out)
EOF
find "$PWD/corpus" -type f -name '*.txt' | sort > corpus.lst
mkdir whole
(cd whole && "$prog" ../corpus.lst words.txt 2048 > console.txt) || fail "whole run: exit status $?"

split -n r/3 corpus.lst shard.
for s in shard.??; do mkdir "$s.d"; done
# shellcheck disable=SC2016 # $1 is expanded by the shard's own sh
if printf '%s\n' shard.?? | xargs -P 3 -I{} sh -c \
     'cd {}.d && "$1" ../{} words.txt 2048 > console.txt' sh "$prog"; then
  merge merged.txt shard.??.d/words.txt || fail "shards: the merge failed"
  cmp -s merged.txt whole/words.txt || fail "shards: merged list differs from the whole run's"
  for s in shard.??; do
    # Each shard misses words of the others, so the merge has work to do.
    cmp -s "$s.d/words.txt" whole/words.txt && fail "shards: $s alone gives the whole list"
  done
  grep -q $'^lastwordwithoutlineend\r$' merged.txt && fail "shards: a word without a byte after it was kept"
else
  fail "shards: a shard run failed"
fi
[ "$(wc -l < whole/words.txt)" -gt 10000 ] || fail "whole run: too few words to test the merge"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "quorvander-merge-wordlists: all checks passed"
