#!/usr/bin/env bash
# Builds and tests Zumbeta on Debian 13 ("trixie") from a Debian 12 machine, as root: in a trixie
# root made with mmdebstrap under build/debian13/ (kept and reused for a week), with the project
# and ../shared mounted read-only and a build folder of its own. There it installs the test
# packages, checks, builds and runs every test as scripts/check.sh does, and builds the release
# package and tests it. Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
project=$PWD
stage=$project/build/debian13
root=$stage/root

# The mounts live in a mount namespace of their own (and the tests' processes in a PID namespace
# of their own), so nothing outlives the stage even when it is killed.
if [[ ${1:-} != --inside ]]; then
    mkdir -p "$stage"
    exec unshare --mount --pid --fork --propagation private "$0" --inside "$@"
fi
shift

if [[ ! -e $root/.made || -n $(find "$root/.made" -mtime +7) ]]; then
    rm -rf "$root" "$root.new"
    echo "Making a Debian 13 root"
    # From the archives this machine's apt already uses (its mirror, its security archive).
    archive() { # archive SUITE: the address this machine fetches SUITE from
        apt-get indextargets --format '$(RELEASE) $(REPO_URI)' | awk -v suite="$1" '$1 == suite { print $2; exit }'
    }
    main_archive=$(archive bookworm)
    security_archive=$(archive bookworm-security)
    if [[ -z $main_archive ]]; then
        echo "Debian 13 stage: this machine's apt sources name no Debian 12 archive to take it from"
        exit 1
    fi
    mmdebstrap --variant=apt trixie "$root.new" \
        "deb ${main_archive} trixie main" \
        "deb ${main_archive} trixie-updates main" \
        ${security_archive:+"deb ${security_archive} trixie-security main"}
    touch "$root.new/.made"
    mv "$root.new" "$root"
fi

mounted=()
unmount_all() {
    local index
    for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
        umount "${mounted[index]}" || umount --lazy "${mounted[index]}"
    done
}
trap unmount_all EXIT
mount_in_root() { # mount_in_root TARGET MOUNT-ARGUMENTS...
    [[ -e $root$1 ]] || mkdir -p "$root$1"
    mount "${@:2}" "$root$1"
    mounted+=("$root$1")
}
mount_in_root /proc -t proc proc
mount_in_root /sys -t sysfs sysfs
mount_in_root /dev --bind /dev
mount_in_root /dev/pts --bind /dev/pts
mount_in_root /dev/shm -t tmpfs -o mode=1777 tmpfs
mount_in_root /tmp -t tmpfs -o mode=1777 tmpfs
mount_in_root /src/zumbeta --bind -o ro "$project"
mkdir -p "$stage/build"
mount_in_root /src/zumbeta/build --bind "$stage/build"
# One lock file for both sides (scripts/machine-lock.sh).
touch "$project/build/machine.lock" "$stage/build/machine.lock"
mount_in_root /src/zumbeta/build/machine.lock --bind "$project/build/machine.lock"
if [[ -d $project/../shared ]]; then
    mount_in_root /src/shared --bind -o ro "$project/../shared"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 CI="${CI:-}" ZUMBETA_RACE_ROUNDS="${ZUMBETA_RACE_ROUNDS:-}" \
        PYTHONDONTWRITEBYTECODE=1 /bin/bash -c 'cd /src/zumbeta && "$@"' in_root "$@"
}

in_root scripts/deps.sh --test
in_root scripts/versions.sh
in_root scripts/check.sh "$@"
in_root scripts/test-package.sh release -DZUMBETA_TESTS=OFF
echo "Debian 13 stage took $((SECONDS / 60)) min"
