# Reads the history CSV files of a folder as a spreadsheet would: CP932 text, CR LF lines, the column count of
# each kind on the column-name line and every data line. Prints "ok" or fails.
import csv
import glob
import sys

COLUMNS = {"日間": 11, "月間": 10, "年間": 9}
for path in glob.glob(sys.argv[1] + "/*.csv"):
    with open(path, encoding="cp932", newline="") as f:
        rows = list(csv.reader(f))
    want = COLUMNS[path[-6:-4]]
    assert len(rows) > 3, path
    bad = [len(r) for r in rows[1:] if len(r) != want]
    assert not bad, (path, bad[:3])
    data = open(path, "rb").read()
    assert data.endswith(b"\r\n") and data.count(b"\n") == data.count(b"\r\n"), path
    assert not data.startswith(b"\xef\xbb\xbf"), path
print("ok")
