#!/bin/sh
# Makes the Debian package from the programs already built (`cpack -G DEB` in
# the build tree) and checks it in one go: its contents, lintian, the desktop
# and AppStream entries, the manual pages, the dependencies, and a newcomer's
# first steps with the programs unpacked from it.
# usage: check-package.sh BUILD_DIR CPACK
set -eu
build=$1
cpack=$2
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

step "building the package"
rm -f "$build"/huidantong_*.deb
(cd "$build" && "$cpack" -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$build"/huidantong_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package huidantong_*.deb in the build tree"
root=$work/root
dpkg-deb -x "$deb" "$root"
lib=usr/lib/huidantong
doc=usr/share/doc/huidantong

step "contents"
dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}//' >"$work/list"
for path in ./$lib/huidantong ./$lib/huidantong-cli ./$lib/huidantong-initdb ./$lib/help.html \
    "./$lib/汇单通使用指南.html" ./usr/share/applications/huidantong.desktop \
    ./usr/share/metainfo/example.hengchuan_bank.huidantong.metainfo.xml \
    ./usr/share/icons/hicolor/48x48/apps/huidantong.png \
    ./usr/share/icons/hicolor/256x256/apps/huidantong.png \
    ./usr/share/icons/hicolor/scalable/apps/huidantong.svg \
    ./$doc/README.md ./$doc/copyright ./$doc/changelog.gz; do
    grep -qxF "$path" "$work/list" || fail "missing $path"
done
for program in huidantong huidantong-cli huidantong-initdb; do
    grep -qxF "./usr/bin/$program -> ../lib/huidantong/$program" "$work/list" ||
        fail "/usr/bin/$program is not a link to the program"
    grep -qxF "./usr/share/man/man1/$program.1.gz" "$work/list" || fail "no manual page of $program"
done
# Each user's store is made on first start; the package carries none, nor
# any certificate (the demo certificate is made on request only).
if grep -E 'userdb\.mdb|\.p12$|\.pfx$' "$work/list"; then fail "ships a store or a certificate"; fi
# No maintainer script: nothing of the package's own ever touches a user's
# store, on removal or purge least of all.
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
    [ ! -e "$work/control/$script" ] || fail "has a $script script"
done
# The icons are pictures of the size their folder says; the scalable one is SVG.
for size in 48 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/huidantong.png
    [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
    [ "$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $3 * 256 + $4, $7 * 256 + $8 }')" = "$size $size" ] ||
        fail "$png is not ${size}x${size}"
done
svg=$root/usr/share/icons/hicolor/scalable/apps/huidantong.svg
xmllint --noout "$svg" || fail "the SVG icon is not well-formed"
grep -q '<path ' "$svg" || fail "the SVG icon has no outline"

step "lintian"
lintian --info --display-info --fail-on error,warning "$deb" >"$work/lintian" 2>&1 ||
    { cat "$work/lintian" >&2; fail "lintian reports errors or warnings"; }
cat "$work/lintian"
# The build has Debian's hardening. (Fortified functions show only where the
# compiler could not prove a call safe: a program whose few calls it proved
# safe is reported as if it had none, so that tag says nothing here.)
if grep -E 'hardening-no-(bindnow|relro|pie)' "$work/lintian"; then
    fail "the programs are built without Debian's hardening flags"
fi

step "desktop and AppStream entries"
entry=$root/usr/share/applications/huidantong.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate"
grep -qx 'Name=汇单通' "$entry" || fail "Name is not 汇单通"
grep -qx 'Categories=Office;Finance;' "$entry" || fail "Categories"
exec=$(sed -n 's/^Exec=//p' "$entry" | awk '{ print $1 }')
[ -x "$root/usr/bin/$exec" ] || fail "Exec $exec is not a program on the PATH"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "no icon $icon"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"

step "manual pages"
cli=$root/$lib/huidantong-cli
for program in huidantong huidantong-cli huidantong-initdb; do
    page=$root/usr/share/man/man1/$program.1.gz
    MANWIDTH=80 man --warnings -l "$page" >"$work/$program.txt" 2>"$work/$program.warnings" ||
        fail "man cannot show the page of $program"
    [ ! -s "$work/$program.warnings" ] || { cat "$work/$program.warnings" >&2; fail "man warns on $program"; }
    width=$(wc -L <"$work/$program.txt")
    [ "$width" -le 80 ] || { awk 'length > 78' "$work/$program.txt" >&2; fail "$program: lines of $width columns"; }
    for section in NAME SYNOPSIS DESCRIPTION FILES 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
        grep -qx "$section" "$work/$program.txt" || fail "the page of $program has no $section"
    done
    grep -q 汇单通 "$work/$program.txt" || fail "the Chinese text of $program does not show"
done
grep -q 12345678 "$work/huidantong.txt" || fail "the page of huidantong lacks the initial password"
# The companion's page describes every command the program lists.
"$cli" --help | sed -n '/^Commands:/,/^$/p' | tr ' |' '\n\n' |
    grep -E '^[a-z][a-z0-9-]*$' | sort -u >"$work/words"
gzip -dc "$root/usr/share/man/man1/huidantong-cli.1.gz" >"$work/page"
commands=0
while read -r word; do
    "$cli" "$word" --help >/dev/null 2>&1 || continue
    commands=$((commands + 1))
    grep -q "^\.SS $word\$" "$work/page" || fail "the manual page lacks the command $word"
done <"$work/words"
[ "$commands" -gt 0 ] || fail "no command found in --help"

step "dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
has() {
    name=$(printf '%s' "$1" | sed 's/[.+]/\\&/g')
    echo ", $depends," | grep -qE "[ ,]$name( \([^)]*\))?," || fail "Depends lacks $1"
}
# What the programs load at run time besides the linked libraries.
for package in qt6-qpa-plugins fonts-wqy-microhei qt6-translations-l10n; do has "$package"; done
# A USB key's PKCS#11 module and the manual pages' reader are recommended.
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
for package in opensc-pkcs11 man-db; do
    echo ", $recommends," | grep -qE "[ ,|]$package( \([^)]*\))?[ ,|]" ||
        fail "Recommends lacks $package"
done
# Every library the programs link, by the Debian package that holds it.
for program in huidantong huidantong-cli huidantong-initdb; do
    objdump -p "$root/$lib/$program" | awk '$1 == "NEEDED" { print $2 }'
done | sort -u >"$work/needed"
grep -qx 'libsqlite3.so.0' "$work/needed" || fail "the programs do not link SQLite?"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
while read -r soname; do
    owner=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$owner" ] || fail "no installed package holds $soname"
    has "$owner"
done <"$work/needed"

step "a newcomer's first steps"
export XDG_DATA_HOME="$work/data" HOME="$work/home" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
cli=$root/usr/bin/huidantong-cli
data=$XDG_DATA_HOME/huidantong
store=$data/userdb.mdb
run() { # run NAME ARGS...: the companion, failing the check with its messages
    name=$1
    shift
    "$cli" "$@" >"$work/$name.out" 2>"$work/$name.err" ||
        { cat "$work/$name.err" >&2; fail "huidantong-cli $*"; }
}
version=$(dpkg-deb -f "$deb" Version | sed "s/-[^-]*$//")
for program in huidantong huidantong-cli; do
    [ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --version)" = "$program $version" ] ||
        fail "$program --version does not print $program $version"
done
[ ! -e "$store" ] || fail "--version made a store"
payer=6222000000011111111111
run payer add-payer "$payer" 示例企业
grep -q 12345678 "$work/payer.err" || fail "the first command does not tell the initial password"
grep -q "$store" "$work/payer.err" || fail "the first command does not say where the store is"
grep -q 新增付款人账户成功 "$work/payer.err" || fail "add-payer says: $(cat "$work/payer.err")"
[ "$(stat -c %a "$store")" = 600 ] || fail "store mode $(stat -c %a "$store")"
[ "$(stat -c %a "$data")" = 700 ] || fail "folder mode"
[ ! -e "$root/$lib/userdb.mdb" ] || fail "a store was made beside the installed program"

printf '行别,收款人账号,户名,开户行,行号,金额,用途\r\n0,6222021234567890123,张三,恒川银行,,1500.00,货款\r\n' |
    iconv -f UTF-8 -t GBK >"$work/list.csv"
run import --yes import-transfers "$work/list.csv" --payer "$payer"
run demo demo-cert
cert=$(cat "$work/demo.out")
[ "$cert" = "$data/certs/demo-kwn.p12" ] || fail "demo-cert made $cert"
grep -q demo1234 "$work/demo.err" || fail "demo-cert does not tell the password"
printf 'demo1234\n' >"$work/pin"
run write write-transfers "$work/batch.plz" --cert "$cert" --pin-file "$work/pin"
run verify verify "$work/batch.plz"
grep -q '总金额	1500.00' "$work/verify.out" || fail "verify: $(cat "$work/verify.out")"

run backup backup "$work/backup.mdb"
[ "$(stat -c %a "$work/backup.mdb")" = 600 ] || fail "backup mode $(stat -c %a "$work/backup.mdb")"
run purpose add-purpose 房租
if "$cli" --yes restore "$work/list.csv" 2>"$work/bad.err"; then fail "restored a list"; fi
"$cli" list purposes | grep -q 房租 || fail "a refused restore changed the store"
run restore --yes restore "$work/backup.mdb"
if "$cli" list purposes | grep -q 房租; then fail "restore did not bring the backup back"; fi
"$cli" list transfers | grep -q 张三 || fail "the restored store lacks the batch"
kept=$(ls "$data"/userdb-*.mdb)
[ "$(sqlite3 "$kept" "select remark from user_remark")" = 房租 ] || fail "the store before the restore was not kept"

# The desktop entry's command starts the program on a fresh store of its own
# user: wait for the store, then end the program.
export XDG_DATA_HOME="$work/data2"
exec=$(sed -n 's/^Exec=//p' "$entry")
PATH="$root/usr/bin:$PATH" $exec >"$work/gui.log" 2>&1 &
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
echo "ok: package"
