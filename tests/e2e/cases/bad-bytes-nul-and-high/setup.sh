# Files of 200,000 bytes each (block reads and byte reads): NUL bytes only,
# bytes 128 to 255 only, and letters split by NUL and 8-bit bytes.
python3 - <<'PY'
open("zeros.bin", "wb").write(bytes(200000))
open("high.bin", "wb").write(bytes(range(128, 256)) * 1562 + bytes(range(128, 192)))
open("mixed.bin", "wb").write(b"\x00ab\x80cd\xffEf\xc3\xa9gh\x00" * 14285 + b"\x00\x00")
PY
