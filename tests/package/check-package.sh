#!/bin/sh
# Checks of the Debian package made by `cpack -G DEB` in the build tree.
# usage: check-package.sh BUILD_DIR contents|desktop|depends|run
set -eu
build=$1
check=$2
export LC_ALL=C.UTF-8
deb=$(ls -t "$build"/huidantong_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no package huidantong_*.deb in the build tree" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }

lib=usr/lib/huidantong
case "$check" in
contents)
    dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}//' >"$work/list"
    for path in ./$lib/huidantong ./$lib/huidantong-cli ./$lib/help.html \
        "./$lib/汇单通使用指南.html" ./usr/share/applications/huidantong.desktop \
        ./usr/share/icons/hicolor/48x48/apps/huidantong.png \
        ./usr/share/icons/hicolor/256x256/apps/huidantong.png \
        ./usr/share/man/man1/huidantong-cli.1.gz; do
        grep -qxF "$path" "$work/list" || fail "missing $path"
    done
    for program in huidantong huidantong-cli; do
        grep -qxF "./usr/bin/$program -> ../lib/huidantong/$program" "$work/list" ||
            fail "/usr/bin/$program is not a link to the program"
    done
    # Each user's store is made on first start; the package carries none, nor
    # any certificate (the demo certificate belongs to the build tree only).
    if grep -E 'userdb\.mdb|\.p12$|\.pfx$' "$work/list"; then fail "ships a store or a certificate"; fi
    # No maintainer script: nothing of the package's own ever touches a
    # user's store, on removal or purge least of all.
    dpkg-deb -e "$deb" "$work/control"
    for script in preinst postinst prerm postrm; do
        [ ! -e "$work/control/$script" ] || fail "has a $script script"
    done

    # The manual page describes every command the program lists.
    dpkg-deb -x "$deb" "$work/root"
    man=$work/root/usr/share/man/man1/huidantong-cli.1.gz
    gzip -dc "$man" >"$work/page"
    cli=$work/root/$lib/huidantong-cli
    "$cli" --help | sed -n '/^Commands:/,/^$/p' | tr ' |' '\n\n' |
        grep -E '^[a-z][a-z0-9-]*$' | sort -u >"$work/words"
    commands=0
    while read -r word; do
        "$cli" "$word" --help >/dev/null 2>&1 || continue
        commands=$((commands + 1))
        grep -q "^\.SS $word\$" "$work/page" || fail "the manual page lacks the command $word"
    done <"$work/words"
    [ "$commands" -gt 0 ] || fail "no command found in --help"
    if command -v man >/dev/null; then
        MANWIDTH=80 man -l "$man" 2>/dev/null | grep -q 'huidantong-cli' || fail "man cannot show the page"
    fi
    # The icons are pictures of the size their folder says.
    for size in 48 256; do
        png=$work/root/usr/share/icons/hicolor/${size}x${size}/apps/huidantong.png
        [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
        [ "$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $3 * 256 + $4, $7 * 256 + $8 }')" = "$size $size" ] ||
            fail "$png is not ${size}x${size}"
    done
    ;;
desktop)
    dpkg-deb -x "$deb" "$work/root"
    entry=$work/root/usr/share/applications/huidantong.desktop
    desktop-file-validate "$entry" || fail "desktop-file-validate"
    grep -qx 'Name=汇单通' "$entry" || fail "Name is not 汇单通"
    grep -qx 'Categories=Office;Finance;' "$entry" || fail "Categories"
    exec=$(sed -n 's/^Exec=//p' "$entry" | awk '{ print $1 }')
    [ -x "$work/root/usr/bin/$exec" ] || fail "Exec $exec is not a program on the PATH"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$work/root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "no icon $icon"
    ;;
depends)
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    has() {
        name=$(printf '%s' "$1" | sed 's/[.+]/\\&/g')
        echo ", $depends," | grep -qE "[ ,]$name( \([^)]*\))?," || fail "Depends lacks $1"
    }
    # What the programs load at run time besides the linked libraries.
    for package in qt6-qpa-plugins fonts-wqy-microhei qt6-translations-l10n; do has "$package"; done
    # Every library the programs link, by the Debian package that holds it.
    dpkg-deb -x "$deb" "$work/root"
    for program in huidantong huidantong-cli; do
        objdump -p "$work/root/$lib/$program" | awk '$1 == "NEEDED" { print $2 }'
    done | sort -u >"$work/needed"
    grep -qx 'libsqlite3.so.0' "$work/needed" || fail "the programs do not link SQLite?"
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    while read -r soname; do
        owner=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | head -n 1 | cut -d: -f1)
        [ -n "$owner" ] || fail "no installed package holds $soname"
        has "$owner"
    done <"$work/needed"
    ;;
run)
    dpkg-deb -x "$deb" "$work/root"
    export XDG_DATA_HOME="$work/data" HOME="$work/home" QT_QPA_PLATFORM=offscreen
    mkdir -p "$HOME"
    cli=$work/root/usr/bin/huidantong-cli
    "$cli" --help >"$work/help" || fail "huidantong-cli --help"
    grep -q 'list transfers' "$work/help" || fail "--help does not list the commands"

    store=$XDG_DATA_HOME/huidantong/userdb.mdb
    "$cli" list transfers >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; fail "list transfers"; }
    [ -f "$store" ] || fail "no per-user store made"
    [ "$(stat -c %a "$store")" = 600 ] || fail "store mode $(stat -c %a "$store")"
    [ "$(stat -c %a "$XDG_DATA_HOME/huidantong")" = 700 ] || fail "folder mode"
    [ -d "$XDG_DATA_HOME/huidantong/certs" ] || fail "no certs folder"
    [ ! -e "$work/root/$lib/userdb.mdb" ] || fail "a store was made beside the installed program"
    grep -q '总笔数' "$work/out" || fail "no status line in: $(cat "$work/out")"
    # The next run works on the same store.
    sqlite3 "$store" "insert into user_remark values('房租')"
    "$cli" list purposes | grep -q '房租' || fail "the second run did not find the store"

    # --db wins, and a store named on purpose is never made up.
    if "$cli" --db "$work/none.mdb" list transfers 2>/dev/null; then fail "--db of a missing store"; fi
    [ ! -e "$work/none.mdb" ] || fail "--db made a store"

    # The desktop entry's command starts the program on a fresh store of its
    # own user: wait for the store, then end the program.
    export XDG_DATA_HOME="$work/data2"
    exec=$(sed -n 's/^Exec=//p' "$work/root/usr/share/applications/huidantong.desktop")
    PATH="$work/root/usr/bin:$PATH" $exec >"$work/gui.log" 2>&1 &
    pid=$!
    tries=0
    until [ -f "$XDG_DATA_HOME/huidantong/userdb.mdb" ] || [ $tries -ge 300 ]; do
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
        tries=$((tries + 1))
    done
    alive=yes
    kill -0 $pid 2>/dev/null || alive=no
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    [ -f "$XDG_DATA_HOME/huidantong/userdb.mdb" ] || { cat "$work/gui.log" >&2; fail "the desktop program made no store"; }
    [ $alive = yes ] || { cat "$work/gui.log" >&2; fail "the desktop program ended by itself"; }
    ;;
*)
    echo "unknown check $check" >&2
    exit 2
    ;;
esac
echo "ok: $check"
