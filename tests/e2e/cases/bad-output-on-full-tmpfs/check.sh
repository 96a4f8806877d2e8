# The older list is still there and nothing beside it; then the tmpfs goes.
status=0
[ "$(cat full/out 2>/dev/null)" = "$(printf 'an older list\r')" ] || { echo "full/out is not the older list"; status=1; }
[ "$(ls full)" = out ] || { echo "beside full/out: $(ls full)"; status=1; }
if mountpoint -q full; then umount -l full; fi
exit $status
