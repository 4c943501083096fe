#!/bin/sh
# Writes the manual page of huidantong-cli from the program's own --help texts,
# so that every command it lists is described there without a second copy.
# usage: cli-manpage.sh CLI VERSION OUT.1.gz
set -eu
cli=$1
version=$2
out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
export LC_ALL=C.UTF-8

# Text for roff, shown as written: backslashes kept, hyphens as the minus
# signs that options need when copied, and a dot or quote at a line's start
# not taken for a request.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\([.']\)/\\\\\&\1/"; }

"$cli" --help >"$work/help"
# The command names, in the order of the overview: the lower-case words of
# its Commands paragraph that the program accepts as a command.
words=$(sed -n '/^Commands:/,/^$/p' "$work/help" | tr ' |' '\n\n' |
    grep -E '^[a-z][a-z0-9-]*$' | awk '!seen[$0]++')

{
    cat <<TEXT
.TH HUIDANTONG-CLI 1 "" "huidantong-cli $version" "User Commands"
.SH NAME
huidantong-cli \\- batch transfer, payroll and bill-pool upload files from the command line
.SH SYNOPSIS
.B huidantong-cli
[\\-\\-db PATH] [\\-\\-yes] COMMAND [ARGS]
.SH DESCRIPTION
.nf
TEXT
    roff <"$work/help"
    printf '.fi\n.SH COMMANDS\n'
    for word in $words; do
        "$cli" "$word" --help >"$work/command" 2>/dev/null || continue
        printf '.SS %s\n.nf\n' "$word"
        roff <"$work/command"
        printf '.fi\n'
    done
    cat <<'TEXT'
.SH FILES
.TP
.I userdb.mdb
The store: the one beside the program when it exists, otherwise the user's own,
.IR $XDG_DATA_HOME/huidantong/userdb.mdb
(by default in
.IR ~/.local/share/huidantong ),
made with the initial password on first use.
.B \-\-db
names another store.
.TP
.I certs/
Certificate files (*.p12, *.pfx), beside the program and in
.IR $XDG_DATA_HOME/huidantong/certs .
.PP
The desktop program,
.BR huidantong ,
works on the same store with the same rules.
TEXT
} >"$work/page.1"

gzip -9n <"$work/page.1" >"$work/page.1.gz"
mv "$work/page.1.gz" "$out"
