#!/usr/bin/env bash
# End to end through a real Linux USB stack: a QEMU guest (software emulation) with an emulated FTDI FT232BM
# (0403:6001) per virtual unit, whose serial line is a unix socket that kestrova-unit serves on this machine.
# Inside, kestrova-cli talks to the units through ftdi_sio (tty:/dev/ttyUSBn) and through libftdi (ftdi:).
# Chips are told apart by their USB serial number (the unit's name). Two boots:
#   normal  PHOTO (photo-frame screen) and DATA (data-transfer screen): per backend status, delete 1,
#           slots, photo 1, slots, history (on DATA), capture; both backends' captures must be equal
#   pull    PHOTO pulls the cable itself at each photo's announcement (exit 3, the USB error); STREAM's
#           cable comes apart a fifth into the pixel stream (tests/qemu/cable.py; exit 3, the USB error).
#           After each pull QEMU plugs the chip in again and the next backend's turn finds it; at the end
#           both units answer and hold no photo
#   scripts/qemu-test.sh [BUILD_DIR]     (default build/, or $BUILD_DIR; artefacts under BUILD_DIR/qemu/)
# The kernel is Debian's (downloaded, never installed), cached under BUILD_DIR/qemu/kernel/. Every boot is
# bounded by a time limit; a missing or wrong marker fails the run with the end of the guest's console.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}
mkdir -p "$BUILD_DIR"
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
Q=$BUILD_DIR/qemu
# A whole boot, kernel to power-off; the guest bounds each kestrova-cli run at 90 s itself.
BOOT_LIMIT_S=${QEMU_BOOT_LIMIT_S:-600}
mkdir -p "$Q"

fail() {
    echo "qemu-test: FAILED: $*" >&2
    exit 1
}
log() { echo "qemu-test: $*"; }

# ---- packages ----
bash scripts/setup.sh
missing=()
for p in qemu-system-x86 busybox-static cpio xz-utils binutils; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if ((${#missing[@]})); then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ---- programs ----
[ -f "$BUILD_DIR/CMakeCache.txt" ] ||
    cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target kestrova-cli kestrova-unit >/dev/null
CLI=$BUILD_DIR/cli/kestrova-cli
UNIT=$BUILD_DIR/unit/kestrova-unit

# ---- kernel: Debian's current one, unpacked, never installed ----
kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null | awk '$1 == "Depends:" && $2 ~ /^linux-image-/ { print $2; exit }'
}
pkg=$(kernel_package)
if [ -z "$pkg" ]; then
    $SUDO apt-get update -qq
    pkg=$(kernel_package)
fi
[ -n "$pkg" ] || fail "apt-cache names no kernel package behind linux-image-amd64"
K=$Q/kernel/$pkg
# The modules, in load order, each after what it needs: USB core, the xHCI host controller, usbserial, ftdi_sio.
WANTED=(xhci-pci ftdi_sio)
if [ ! -f "$K/ready" ]; then
    log "unpacking $pkg into $K"
    rm -rf "$K"
    mkdir -p "$K/modules"
    tmp=$(mktemp -d "$Q/kernel/unpack.XXXXXX")
    # apt's download user must be able to write there.
    if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$tmp"; fi
    (cd "$tmp" && apt-get download -qq "$pkg")
    dpkg-deb -x "$tmp"/"$pkg"_*.deb "$tmp/root"
    vmlinuz=$(ls "$tmp"/root/boot/vmlinuz-*)
    tree=$(ls -d "$tmp"/root/lib/modules/*/ 2>/dev/null || ls -d "$tmp"/root/usr/lib/modules/*/)

    # The compressed kernel spends seconds unpacking itself under emulation; the ELF image inside boots
    # directly (its PVH entry). Take it when the payload is xz or gzip, else boot the compressed one.
    cp "$vmlinuz" "$K/vmlinuz"
    for magic in $'\xfd7zXZ\x00' $'\x1f\x8b\x08'; do
        off=$(LC_ALL=C grep -abo "$magic" "$vmlinuz" | head -n 1 | cut -d: -f1 || true)
        [ -n "$off" ] || continue
        tail -c +$((off + 1)) "$vmlinuz" | { xz -dc 2>/dev/null || gzip -dc 2>/dev/null || true; } >"$K/vmlinux.tmp"
        if [ "$(head -c 4 "$K/vmlinux.tmp" | od -An -c | tr -d ' ')" = "177ELF" ] &&
            readelf -n "$K/vmlinux.tmp" 2>/dev/null | grep -q Xen; then
            mv "$K/vmlinux.tmp" "$K/vmlinux"
            break
        fi
        rm -f "$K/vmlinux.tmp"
    done

    # Dependencies from each module's own "depends=" (the package ships no modules.dep: depmod makes it
    # at install time). Compressed modules are unpacked here, so busybox insmod needs nothing special.
    module_file() { # NAME: its file; "-" and "_" are the same in module names
        local pattern=${1//[-_]/[-_]}
        find "$tree" -regextype posix-extended -regex ".*/$pattern\.ko(\.xz|\.zst)?" | head -n 1
    }
    declare -A loaded=()
    order=()
    add_module() {
        local name=${1//-/_} file deps d
        [ -z "${loaded[$name]:-}" ] || return 0
        loaded[$name]=1
        file=$(module_file "$1")
        [ -n "$file" ] || fail "module $1 not found in $pkg"
        case $file in
        *.xz) xz -dc "$file" >"$K/modules/$name.ko" ;;
        *.zst) zstd -qdc "$file" >"$K/modules/$name.ko" ;;
        *) cp "$file" "$K/modules/$name.ko" ;;
        esac
        deps=$(objcopy -O binary --only-section=.modinfo "$K/modules/$name.ko" /dev/stdout | tr '\0' '\n' |
            sed -n 's/^depends=//p' | tr ',' ' ')
        for d in $deps; do add_module "$d"; done
        order+=("$name.ko")
    }
    for m in "${WANTED[@]}"; do add_module "$m"; done
    printf '%s\n' "${order[@]}" >"$K/modules/load.list"
    rm -rf "$tmp"
    echo "$pkg" >"$K/ready"
fi
KERNEL=$K/vmlinuz
[ -f "$K/vmlinux" ] && KERNEL=$K/vmlinux

# ---- initramfs ----
R=$Q/root
rm -rf "$R"
mkdir -p "$R"/{bin,dev,proc,sys,tmp,lib/modules,share/kestrova,opt/kestrova/bin}
cp /bin/busybox "$R/bin/busybox"
for applet in $(/bin/busybox --list); do
    [ -e "$R/bin/$applet" ] || ln -s busybox "$R/bin/$applet"
done
cp "$K"/modules/*.ko "$K/modules/load.list" "$R/lib/modules/"
install -m 755 tests/qemu/init.sh "$R/init"
strip -o "$R/opt/kestrova/bin/kestrova-cli" "$CLI"
# Every library the program loads, at the path the loader looks in, and the loader itself.
ldd "$CLI" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' | sort -u | while read -r lib; do
    mkdir -p "$R$(dirname "$lib")"
    cp -L "$lib" "$R$lib"
done
cp data/head.hex "$R/share/kestrova/head.hex"
# A photo larger than the frame, so that it is fitted: 800 x 450, a JPEG for the guest's libjpeg.
convert -size 800x450 gradient:'#2060c0'-'#f0d020' -swirl 90 -quality 85 "$R/share/kestrova/photo.jpg"
INITRD=$Q/initramfs.cpio
(cd "$R" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) >"$INITRD"
log "initramfs $(du -h "$INITRD" | cut -f1), kernel $(basename "$KERNEL") of $pkg"

# ---- one boot ----
UNIT_PIDS=()
stop_units() {
    local pid
    for pid in "${UNIT_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${UNIT_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    UNIT_PIDS=()
}
trap stop_units EXIT

# start_unit DIR NAME PROGRAM ARGS...: a program that prints "socket:PATH" once it listens (kestrova-unit,
# the cable); its output goes to DIR/NAME.out and .err, kestrova-unit's command lines to DIR/NAME.log.
start_unit() {
    local dir=$1 name=$2 i
    shift 2
    [ "$1" != "$UNIT" ] || set -- "$@" --log "$dir/$name.log"
    "$@" >"$dir/$name.out" 2>"$dir/$name.err" &
    UNIT_PIDS+=($!)
    for ((i = 0; i < 100; i++)); do
        grep -q "^socket:" "$dir/$name.out" 2>/dev/null && return 0
        kill -0 "${UNIT_PIDS[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    fail "$name did not listen: $(cat "$dir/$name.err")"
}

# boot SCENARIO UNIT...: the guest with one chip per unit (serial number = unit name), port by port.
boot() {
    local scenario=$1 dir=$Q/$1 port=0 name start rc
    shift
    local args=(-accel tcg -m 768 -smp 1 -nodefaults -no-user-config -display none -no-reboot
        -serial "file:$dir/console.log" -kernel "$KERNEL" -initrd "$INITRD"
        -append "console=ttyS0 quiet panic=-1 kestrova.scenario=$scenario" -device "qemu-xhci,id=xhci")
    for name in "$@"; do
        port=$((port + 1))
        # reconnect=1: when the unit ends the connection (cable pulled), QEMU unplugs the chip and plugs it
        # in again once it is connected anew, a second later.
        args+=(-chardev "socket,id=$name,path=$dir/$name.sock,reconnect=1"
            -device "usb-serial,bus=xhci.0,port=$port,chardev=$name,serial=$name")
    done
    start=$(date +%s.%N)
    set +e
    timeout --kill-after=5 "$BOOT_LIMIT_S" qemu-system-x86_64 "${args[@]}" >"$dir/qemu.out" 2>&1
    rc=$?
    set -e
    BOOT_SECONDS=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
    ((rc != 124 && rc != 137)) || failure "the guest did not power off within $BOOT_LIMIT_S s"
    ((rc == 0)) || failure "qemu ended with status $rc: $(tail -n 5 "$dir/qemu.out")"
    grep -q "KESTROVA-END $scenario" "$dir/console.log" || failure "the guest did not reach its end"
    log "$scenario: boot to power-off $BOOT_SECONDS s"
}

CONSOLE=""
failure() {
    echo "qemu-test: FAILED ($SCENARIO): $*" >&2
    if [ -f "$CONSOLE" ]; then
        echo "---- last lines of $CONSOLE ----" >&2
        tail -n 40 "$CONSOLE" | tr -d '\r' >&2
    fi
    exit 1
}

# The marker of a step: "rc=.. s=.. facts msg=..", or nothing.
marker() { # BACKEND STEP
    tr -d '\r' <"$CONSOLE" | { grep -o "KESTROVA-STEP $1 $2 rc=.*" || true; } | head -n 1 | cut -d' ' -f4-
}
# expect BACKEND STEP RC [FACT-REGEX]: the step ran, ended with RC and its facts match.
expect() {
    local m
    m=$(marker "$1" "$2")
    [ -n "$m" ] || failure "no marker for $1 $2"
    [[ $m == "rc=$3 "* ]] || failure "$1 $2: expected exit status $3, got: $m"
    [ -z "${4:-}" ] || [[ $m =~ $4 ]] || failure "$1 $2: expected /$4/, got: $m"
}
seconds_of() { marker "$1" "$2" | sed -n 's/^rc=[0-9]* s=\([0-9.]*\).*/\1/p'; }
# Both backends, always: a run that leaves one out is a failure, not a pass.
BACKENDS="tty ftdi"

HEADER_SIZE=$(stat -c %s data/head.hex)
CAPTURE_SIZE=$((HEADER_SIZE + 640 * 480 * 2))
USB_ERROR="USB通信にエラーが発生しました"

# ---- normal ----
SCENARIO=normal
rm -rf "${Q:?}/normal"
mkdir -p "$Q/normal"
CONSOLE=$Q/normal/console.log
start_unit "$Q/normal" PHOTO "$UNIT" --socket "$Q/normal/PHOTO.sock" --mode photo
start_unit "$Q/normal" DATA "$UNIT" --socket "$Q/normal/DATA.sock" --mode data
boot normal PHOTO DATA
NORMAL_BOOT=$BOOT_SECONDS
stop_units
expect - modules 0
expect - chips 0 'photo=/dev/ttyUSB[0-9]+ data=/dev/ttyUSB[0-9]+'
for b in $BACKENDS; do
    expect "$b" status 0 'mode=photo-frame '
    expect "$b" delete 0 'slot1=empty '
    expect "$b" slots 0 'slot1=empty '
    expect "$b" photo 0 'msg=ダウンロードが完了しました'
    expect "$b" slots-again 0 'slot1=photo '
    # Three files (hourly, daily, monthly), each with a header and records.
    expect "$b" history 0 'files=3 lines=[0-9]*[1-9][0-9]*,[0-9]*[1-9][0-9]*,[0-9]*[1-9][0-9]* '
    expect "$b" capture 0 "size=$CAPTURE_SIZE header=head.hex "
done
# After the last backend let go, each chip is bound to ftdi_sio again (libftdi hands it back on close).
expect - ttys-back 0 'photo=/dev/ttyUSB[0-9]+ data=/dev/ttyUSB[0-9]+'
# The same screen read through both: the same bytes.
sums=$(for b in $BACKENDS; do marker "$b" capture | grep -o 'md5=[0-9a-f]*'; done | sort -u | wc -l)
[ "$sums" -eq 1 ] || failure "the captures through $BACKENDS differ"
# What the units received: a closed download per photo on PHOTO, a closed transfer per history on DATA.
n=$(wc -w <<<"$BACKENDS")
[ "$(grep -c '^D1$' "$Q/normal/PHOTO.log")" -eq "$n" ] || failure "PHOTO did not receive D1 $n times"
[ "$(grep -c '^DN$' "$Q/normal/PHOTO.log")" -eq "$n" ] || failure "PHOTO did not receive DN $n times"
[ "$(grep -c '^DM$' "$Q/normal/DATA.log")" -eq "$n" ] || failure "DATA did not receive DM $n times"
log "normal: passed for: $BACKENDS"

# ---- pull ----
SCENARIO=pull
rm -rf "${Q:?}/pull"
mkdir -p "$Q/pull"
CONSOLE=$Q/pull/console.log
# PHOTO pulls the cable itself after one command line: "A1" is answered, the announcement "D1" is not.
start_unit "$Q/pull" PHOTO "$UNIT" --socket "$Q/pull/PHOTO.sock" --mode photo --fault pull-cable=1
# STREAM's cable comes apart about a fifth into the pixel stream (the photo is 1800 blocks of 256 bytes);
# the unit gives up the cut stream after a second, about when QEMU plugs the chip in again.
start_unit "$Q/pull" STREAM-unit "$UNIT" --socket "$Q/pull/STREAM-unit.sock" --mode photo \
    --stream-timeout-ms 1000
start_unit "$Q/pull" STREAM python3 tests/qemu/cable.py --listen "$Q/pull/STREAM.sock" \
    --unit "$Q/pull/STREAM-unit.sock" --pull-after 100000
boot pull PHOTO STREAM
PULL_BOOT=$BOOT_SECONDS
stop_units
expect - chips 0
for b in $BACKENDS; do
    expect "$b" photo-announce 3 "msg=$USB_ERROR"
    expect "$b" replug-announce 0 'tty=/dev/ttyUSB[0-9]+'
    expect "$b" photo-stream 3 "msg=$USB_ERROR"
    expect "$b" replug-stream 0 'tty=/dev/ttyUSB[0-9]+'
done
expect tty slots-announce 0 'slot1=empty '
expect tty slots-stream 0 'slot1=empty '
n=$(wc -w <<<"$BACKENDS")
for unit in PHOTO STREAM-unit; do
    [ "$(grep -c '^D1$' "$Q/pull/$unit.log")" -eq "$n" ] || failure "$unit did not receive D1 $n times"
    ! grep -q '^DN$' "$Q/pull/$unit.log" || failure "$unit received DN after a pulled cable"
done
[ "$(grep -c 'cable: pulled' "$Q/pull/STREAM.err")" -eq "$n" ] || failure "STREAM's cable did not come apart $n times"
log "pull: passed for: $BACKENDS"

# ---- timing, as measured in the guest ----
echo
echo "| Guest step (QEMU TCG, emulated FT232BM) | tty (ftdi_sio) | ftdi (libftdi) |"
echo "|---|---|---|"
CONSOLE=$Q/normal/console.log
for step in photo history capture; do
    row="| $step |"
    for b in tty ftdi; do
        s=$(seconds_of "$b" "$step")
        if [ -n "$s" ]; then row="$row $s s |"; else row="$row - |"; fi
    done
    echo "$row"
done
echo
echo "Boot to power-off (wall): normal $NORMAL_BOOT s, pull $PULL_BOOT s."
log "passed"
