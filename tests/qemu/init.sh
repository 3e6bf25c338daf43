#!/bin/sh
# shellcheck shell=dash
# /init of the guest that scripts/qemu-test.sh boots: loads the USB modules, finds the emulated FTDI chips and
# runs kestrova-cli against the virtual units behind them, one marker line per step on the console:
#   KESTROVA-STEP <backend> <step> rc=<exit status> s=<seconds> [fact=value ...] msg=<last message line>
# The host checks the markers; this script only reports. The kernel command line picks the scenario:
#   kestrova.scenario=normal  each backend: status, delete 1, slots, photo 1, slots, history, capture
#   kestrova.scenario=pull    each backend: a photo whose cable is pulled at its announcement (PHOTO) and
#                             one whose cable comes apart mid-stream (STREAM); each time the chip comes back
# Chips are found by their USB serial number, so the tty numbering never matters: PHOTO (a unit on its
# photo-frame screen), DATA (one on its data-transfer screen), STREAM (a photo-frame unit behind a cable
# that comes apart).

export PATH=/bin:/opt/kestrova/bin
export LD_LIBRARY_PATH=/lib/x86_64-linux-gnu:/usr/lib/x86_64-linux-gnu
export HOME=/tmp XDG_RUNTIME_DIR=/tmp LANG=C.UTF-8 KESTROVA_DATA_DIR=/share/kestrova

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
exec </dev/console >/dev/console 2>&1

# A single kestrova-cli run that hangs must not keep the guest up: the host waits far longer than this.
readonly RUN_LIMIT_S=90
readonly WAIT_CHIP_S=10

say() { echo "KESTROVA-$*"; }
now() {
    local up
    read -r up _ </proc/uptime
    echo "$up"
}
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
finish() {
    say "END $scenario"
    sync
    poweroff -f
}

scenario=none
read -r cmdline </proc/cmdline
for word in $cmdline; do
    case $word in kestrova.scenario=*) scenario=${word#*=} ;; esac
done
say "BOOT scenario=$scenario uptime=$(now)"

t0=$(now)
while read -r module; do
    insmod "/lib/modules/$module" || say "STEP - insmod rc=1 s=0 msg=$module"
done </lib/modules/load.list
say "STEP - modules rc=0 s=$(since "$t0")"

# Sets DEV to the USB device folder and TTY to the /dev/ttyUSBn of the chip whose serial number is $1;
# false while there is no such chip with a tty. Builtins only: every fork costs milliseconds under emulation.
find_chip() {
    local t serial
    DEV="" TTY=""
    for t in /sys/class/tty/ttyUSB*; do
        [ -e "$t/device" ] || continue
        serial=""
        read -r serial <"$t/device/../../serial" 2>/dev/null
        [ "$serial" = "$1" ] || continue
        DEV="$t/device/../.."
        TTY="/dev/${t##*/}"
        [ -e "$TTY" ] && return 0
    done
    return 1
}
# Waits until the chip with serial $1 is there with its tty; with $2, until its USB device number is no longer
# $2 (it was unplugged and plugged in again). Sets DEV and TTY.
wait_chip() {
    local i=0 devnum
    while [ $i -lt $((WAIT_CHIP_S * 20)) ]; do
        if find_chip "$1"; then
            devnum=""
            read -r devnum <"$DEV/devnum"
            [ -z "$2" ] || [ "$devnum" != "$2" ] && return 0
        fi
        usleep 50000
        i=$((i + 1))
    done
    return 1
}
devnum_of() {
    local devnum
    find_chip "$1" && read -r devnum <"$DEV/devnum" && echo "$devnum"
}
tty_of() { find_chip "$1" && echo "$TTY"; }

# run BACKEND STEP DEVICE FACTS-FUNCTION VERB ARGS...: one kestrova-cli run and its marker. Its output is
# echoed behind "| " so that the host can show it when a step fails.
run() {
    local backend=$1 step=$2 device=$3 facts=$4 t rc s
    shift 4
    t=$(now)
    timeout $RUN_LIMIT_S kestrova-cli --device "$device" "$@" >/tmp/out 2>/tmp/err
    rc=$?
    s=$(since "$t")
    sed 's/^/| out: /' /tmp/out
    sed 's/^/| err: /' /tmp/err
    say "STEP $backend $step rc=$rc s=$s $($facts) msg=$(tail -n 1 /tmp/err)"
    return $rc
}

no_facts() { :; }
mode_fact() { echo "mode=$(head -n 1 /tmp/out)"; }
slot1_fact() { echo "slot1=$(sed -n 's/^1 //p' /tmp/out)"; }
history_facts() {
    # Files and their line counts, in name order (日間, 月間, 年間 with their date stamp).
    local f n=0 lines=""
    for f in /tmp/history/*; do
        [ -f "$f" ] || continue
        n=$((n + 1))
        lines="$lines${lines:+,}$(wc -l <"$f")"
    done
    echo "files=$n lines=${lines:-none}"
}
capture_facts() {
    local header=differs
    [ -f /tmp/capture.bmp ] || { echo "size=none"; return; }
    head -c "$(wc -c </share/kestrova/head.hex)" /tmp/capture.bmp | cmp -s - /share/kestrova/head.hex &&
        header=head.hex
    echo "size=$(wc -c </tmp/capture.bmp) header=$header md5=$(md5sum </tmp/capture.bmp | cut -d' ' -f1)"
}

# Through ftdi_sio's tty and through libftdi directly.
backends="tty ftdi"
address() { # BACKEND SERIAL
    case $1 in
    tty) echo "tty:$(tty_of "$2")" ;;
    ftdi) echo "ftdi:$2" ;;
    esac
}

normal() {
    t=$(now)
    wait_chip PHOTO && wait_chip DATA
    say "STEP - chips rc=$? s=$(since "$t") photo=$(tty_of PHOTO) data=$(tty_of DATA)"
    for b in $backends; do
        # ftdi_sio gets the chip back after a libftdi run; its tty may then have another number.
        wait_chip PHOTO
        wait_chip DATA
        # A backend that cannot even ask the screen mode would spend two reply time-outs on every step.
        if ! run "$b" status "$(address "$b" PHOTO)" mode_fact status; then
            say "ABANDON $b: status failed, the rest of its steps not run"
            continue
        fi
        run "$b" delete "$(address "$b" PHOTO)" slot1_fact delete 1
        run "$b" slots "$(address "$b" PHOTO)" slot1_fact slots
        run "$b" photo "$(address "$b" PHOTO)" no_facts photo 1 /share/kestrova/photo.jpg
        wait_chip PHOTO
        run "$b" slots-again "$(address "$b" PHOTO)" slot1_fact slots
        rm -rf /tmp/history
        mkdir /tmp/history
        wait_chip DATA
        run "$b" history "$(address "$b" DATA)" history_facts history /tmp/history
        rm -f /tmp/capture.bmp
        wait_chip PHOTO
        run "$b" capture "$(address "$b" PHOTO)" capture_facts capture /tmp/capture.bmp
    done
    # The last backend closed the chips: ftdi_sio has them again, with their ttys.
    t=$(now)
    wait_chip PHOTO && wait_chip DATA
    say "STEP - ttys-back rc=$? s=$(since "$t") photo=$(tty_of PHOTO) data=$(tty_of DATA)"
}

pull() {
    t=$(now)
    wait_chip PHOTO && wait_chip STREAM
    say "STEP - chips rc=$? s=$(since "$t") photo=$(tty_of PHOTO) stream=$(tty_of STREAM)"
    # libftdi first: the tty's turn then also shows that ftdi_sio took the chip back after a pull.
    for b in $(echo "$backends" | tr ' ' '\n' | sort); do
        for chip in PHOTO STREAM; do
            case $chip in PHOTO) where=announce ;; STREAM) where=stream ;; esac
            before=$(devnum_of $chip)
            run "$b" "photo-$where" "$(address "$b" $chip)" no_facts photo 1 /share/kestrova/photo.jpg
            t=$(now)
            wait_chip $chip "$before"
            say "STEP $b replug-$where rc=$? s=$(since "$t") tty=$(tty_of $chip)"
        done
    done
    # Both units answer again after the pulls, and kept nothing of the photos cut short.
    run tty slots-announce "$(address tty PHOTO)" slot1_fact slots
    run tty slots-stream "$(address tty STREAM)" slot1_fact slots
}

case $scenario in
normal) normal ;;
pull) pull ;;
*) say "STEP - scenario rc=2 s=0 msg=unknown scenario $scenario" ;;
esac
finish
