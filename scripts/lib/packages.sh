# Shared by scripts/run, scripts/test and .ci/run: installs the Debian
# packages a step needs, or tells a user without root what to run.

# Build and test needs, in one list so both commands agree.
KVT_BUILD_PACKAGES=(cmake g++ ninja-build qt6-base-dev libgl-dev fonts-liberation)
# xclip reads what a box of the running program copies; x11-xserver-utils
# (xrandr) splits the end-to-end test's screen into monitors; groff-base formats
# the manual pages; bash-completion loads the console program's completion;
# dbus-daemon, at-spi2-core and python3-pyatspi let the accessibility test read
# the window as a screen reader does; orca is the screen reader whose speech a
# test listens to; acl sets and reads the ACLs that a replace keeps.
KVT_TEST_PACKAGES=(xvfb xauth xdotool x11-utils x11-xserver-utils xclip desktop-file-utils appstream python3 groff-base
    bash-completion dbus-daemon at-spi2-core python3-pyatspi orca acl)
KVT_RUN_PACKAGES=(xvfb xauth xdotool imagemagick)
# lintian judges the .deb; weston (with weston-screenshooter) and qt6-wayland
# show the installed program on a headless Wayland compositor.
KVT_CI_PACKAGES=(clang libclang-rt-14-dev dpkg-dev lintian weston qt6-wayland)
# scripts/test-mounts: exFAT and FAT through FUSE, and bindfs, with the tools
# that make their file systems.
KVT_MOUNT_PACKAGES=(fuse3 exfat-fuse exfatprogs fusefat dosfstools bindfs)
# scripts/test-windows: the MinGW cross compilers, Qt's host tools, what
# scripts/lib/cross-qt.sh needs to unpack Debian's Qt source, Wine with its
# fonts, NSIS, and the X server and tools that drive the installed program.
KVT_WINDOWS_PACKAGES=(mingw-w64 g++-mingw-w64-x86-64-posix qt6-base-dev-tools dpkg-dev xz-utils
    wine wine64 fonts-wine fonts-liberation nsis xvfb xauth xdotool python3)

kvt_missing_packages() {
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            printf '%s\n' "$pkg"
        fi
    done
}

# kvt_ensure_packages PKG...: installs what is missing. Without root it prints
# the one command that would do it and exits with status 2.
kvt_ensure_packages() {
    local missing
    mapfile -t missing < <(kvt_missing_packages "$@")
    if [ "${#missing[@]}" -eq 0 ]; then
        return 0
    fi
    local cmd="apt-get install -y --no-install-recommends ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. As root, run:" >&2
        echo "  apt-get update && $cmd" >&2
        exit 2
    fi
    echo "Installing: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    kvt_apt_get update -q
    kvt_apt_get install -y -q --no-install-recommends "${missing[@]}"
}

# kvt_apt_get ARGS...: apt-get, waiting up to ten minutes, and saying so, while
# another program holds the package lock (on a fresh desktop the automatic
# updates often do, in its first minutes). apt-get waits for dpkg's lock
# itself when given a timeout; the package lists' lock it does not wait for,
# so a run that could not get a lock is tried again until the time is up.
kvt_apt_get() {
    local deadline=$((SECONDS + 600)) status log
    log="$(mktemp)"
    while true; do
        status=0
        apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" \
            2> >(tee "$log" >&2) >&2 || status=$?
        wait
        if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$log" || [ "$SECONDS" -ge "$deadline" ]; then
            rm -f "$log"
            return "$status"
        fi
        echo "Another program holds the package lock; waiting for it (up to $((deadline - SECONDS)) s more)." >&2
        sleep 5
    done
}
