#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer) into
# build-rel-fuzz/ and runs each for a bounded time on a seed corpus made here.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     SECONDS per target (default 60); targets default to all, one per
#     fuzz/fuzz_*.cpp
# A crash, hang (10 s for one input) or leak stops that target; its input is kept under
# build-rel-fuzz/artifacts/TARGET/ and the script fails. The grown corpus stays for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
BUILD_DIR=${BUILD_DIR:-build-rel-fuzz}

bash scripts/setup.sh
# libFuzzer and the sanitizer runtimes for clang.
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKESTROVA_FUZZ=ON \
  >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target "${targets[@]}" >/dev/null

seeds="$BUILD_DIR/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{fuzz_replylines,fuzz_occupancy,fuzz_historydates,fuzz_jpeg,fuzz_bmp,fuzz_qtformats,fuzz_heif}

# Reply lines: two selector bytes, then what a unit sends (acks, refusals, lists, junk, cut lines).
s="$seeds/fuzz_replylines"
printf '\x00\x00OK\r\nOK\r\n?\r\n' >"$s/acks"
printf '\x03\x05P\r\nD\r\nX\r\nW\r\nE\r\nS\r\n' >"$s/modes"
printf '\x05\x00V0\r\n1,0,1,0,2\r\n?\r\n' >"$s/list"
printf '\x11\x00N\r\nXTIMEOUT\r\n\n\n\rOK' >"$s/cut"
printf '\x02\x00A\x00B\r\n?\x00\r\n' >"$s/nul"
head -c 1500 /dev/zero | tr '\0' 'L' | sed 's/^/\x04\x00/;s/$/\r?\r/' >"$s/long"

# Occupancy answers.
s="$seeds/fuzz_occupancy"
printf '1,0,1,0,2\r\n' >"$s/two"
printf '0,0,0,0,0\r\n' >"$s/none"
printf ' "1" , "0","1"",",0 ,\r\n' >"$s/quoted"
printf 'X\r\n' >"$s/refused"
printf '1,1,1,1\r\n' >"$s/short"

# History lines: the kind byte, then data lines as the unit sends them.
s="$seeds/fuzz_historydates"
printf '\x00%s\n%s\n%s\n' '2024,1,31,22,1.2,0.5,0.1,0.0,0.0,0,0' '2024,1,31,23,0.0,0.4,0.0,0.4,0.0,0,0' \
  '2024,2,1,0,0.0,0.3,0.0,0.3,0.0,0,0' >"$s/hourly"
printf '\x01%s\n%s\n' '2024,2,28,10.5,8.1,4.0,1.6,0.0,0,0' '2024,2,29,9.5,8.0,3.0,1.5,0.0,0,0' >"$s/daily"
printf '\x02%s\n%s\n' '2023,12,310.0,250.5,120.0,60.5,0.0,0,0' '2024,1,300.0,260.0,100.0,60.0,0.0,0,0' \
  >"$s/monthly"
printf '\x02%s\n%s\n' '"2024","02",1' '2024,2,1' >"$s/repeat"

# Pictures: small files of every kind the loaders meet, made with ImageMagick and cjpeg.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 40x30 gradient:red-blue -depth 8 "$tmp/g.ppm"
convert -size 17x9 plasma:fractal -depth 8 "$tmp/p.ppm" 2>/dev/null || cp "$tmp/g.ppm" "$tmp/p.ppm"
s="$seeds/fuzz_jpeg"
# The first byte: 1 reads the file as a photo (EXIF orientation applied), 0 as a part picture.
jpeg() { # name, cjpeg options...
  local name=$1
  shift
  { printf '\x01'; cjpeg "$@" "$tmp/g.ppm"; } >"$s/$name"
}
jpeg baseline -quality 80
jpeg progressive -progressive -quality 60
jpeg grey -grayscale
jpeg restart -restart 1 -quality 90
jpeg arith -arithmetic
jpeg optimized -optimize -sample 1x1
{ printf '\x00'; cjpeg -quality 50 "$tmp/p.ppm"; } >"$s/odd-size"
convert "$tmp/g.ppm" -colorspace CMYK "$tmp/cmyk.jpg" && { printf '\x01'; cat "$tmp/cmyk.jpg"; } >"$s/cmyk"
# An Exif segment with orientation 6 (turn right) and 8, little and big endian, behind the SOI marker.
python3 - "$s/baseline" "$s" <<'PY'
import struct, sys
src, out = sys.argv[1], sys.argv[2]
data = open(src, 'rb').read()
sel, jpg = data[:1], data[1:]
xmp = b'http://ns.adobe.com/xap/1.0/\x00<x:xmpmeta xmlns:x="adobe:ns:meta/"/>'
xmp1 = b'\xff\xe1' + struct.pack('>H', len(xmp) + 2) + xmp
for name, order, value in (('exif6-le', '<', 6), ('exif8-be', '>', 8), ('exif5-le', '<', 5)):
    tiff = (b'II*\x00' if order == '<' else b'MM\x00*') + struct.pack(order + 'I', 8)
    tiff += struct.pack(order + 'H', 1) + struct.pack(order + 'HHIHH', 0x0112, 3, 1, value, 0)
    tiff += struct.pack(order + 'I', 0)
    body = b'Exif\x00\x00' + tiff
    app1 = b'\xff\xe1' + struct.pack('>H', len(body) + 2) + body
    open(f'{out}/{name}', 'wb').write(sel + jpg[:2] + app1 + jpg[2:])
    open(f'{out}/{name}-xmp', 'wb').write(sel + jpg[:2] + app1 + xmp1 + jpg[2:])
PY
head -c 300 "$s/progressive" >"$s/truncated"

s="$seeds/fuzz_bmp"
convert "$tmp/g.ppm" BMP3:"$s/rgb24.bmp"
convert "$tmp/p.ppm" -type Palette BMP3:"$s/pal8.bmp"
convert "$tmp/p.ppm" -monochrome BMP3:"$s/mono.bmp"
convert "$tmp/g.ppm" -compress RLE -type Palette BMP3:"$s/rle8.bmp"
convert "$tmp/g.ppm" -alpha set -define bmp:format=bmp4 BMP:"$s/argb32.bmp"
convert "$tmp/p.ppm" -define bmp:subtype=RGB565 BMP:"$s/rgb565.bmp"
convert "$tmp/p.ppm" -alpha set -define bmp:subtype=ARGB1555 BMP:"$s/argb1555.bmp"

# PNG, WebP and TIFF behind a selector byte (0 PNG, 1 WebP, 2 TIFF; +4 applies the orientation); HEIC as is.
s="$seeds/fuzz_qtformats"
picture() { # selector, name, output format, ImageMagick options...
  local sel=$1 name=$2 format=$3
  shift 3
  { printf "\\x$sel"; convert "$tmp/g.ppm" "$@" "$format:-"; } >"$s/$name"
}
picture 04 rgb.png PNG24
picture 04 grey16.png PNG -colorspace Gray -depth 16
picture 04 palette.png PNG8 -type Palette
picture 04 alpha.png PNG32 -alpha set -channel A -fx 0.5
picture 05 lossless.webp WEBP -define webp:lossless=true
picture 05 lossy.webp WEBP -quality 60
picture 06 rgb.tiff TIFF -compress None
picture 06 lzw.tiff TIFF -compress LZW -orient RightTop
picture 06 zip.tiff TIFF -compress Zip -define tiff:rows-per-strip=4
convert "$tmp/g.ppm" "$tmp/g.png"
heif-enc -q 50 -o "$seeds/fuzz_heif/small.heic" "$tmp/g.png" >/dev/null

status=0
for t in "${targets[@]}"; do
  corpus="$BUILD_DIR/corpus/$t"
  artifacts="$BUILD_DIR/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  echo "== $t: ${seconds} s"
  # Leaks are found at exit of each input too; a picture larger than our cap is refused before it is
  # allocated, so 2.5 GB is room enough for one input.
  if ! ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$BUILD_DIR/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$seeds/$t" >"$BUILD_DIR/$t.log" 2>&1; then
    status=1
    echo "!! $t found a fault; the input is under $artifacts/ (log: $BUILD_DIR/$t.log)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*broken promise|.*runtime error)' "$BUILD_DIR/$t.log" | head -5 || true
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$BUILD_DIR/$t.log" | tr '\n' ' '
    echo
  fi
done
exit $status
