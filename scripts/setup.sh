#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# An argument src:NAME asks for Debian's source package NAME to be fetchable with
# `apt-get source`, adding deb-src entries beside the binary ones when there are none.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config python3 juce-modules-source fst-dev
          googletest libgtest-dev clang libclang-rt-14-dev fonts-dejavu-core)
packages+=("$@")

sources=()
binaries=()
for p in "${packages[@]}"; do
    case "$p" in
        src:*) sources+=("${p#src:}") ;;
        *) binaries+=("$p") ;;
    esac
done
packages=("${binaries[@]}")

if [ ${#sources[@]} -gt 0 ] && ! apt-cache showsrc "${sources[@]}" >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        echo "Adding deb-src entries for: ${sources[*]}"
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] && grep -q '^Types: deb$' "$f" || continue
            sed 's/^Types: deb$/Types: deb-src/' "$f" \
                | $sudo tee "/etc/apt/sources.list.d/velmora-src-$(basename "$f")" >/dev/null
        done
        if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
            sed -n 's/^deb /deb-src /p' /etc/apt/sources.list \
                | $sudo tee /etc/apt/sources.list.d/velmora-src.list >/dev/null
        fi
    fi
    $sudo apt-get update -qq
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
