#!/usr/bin/env bash
# The installed texts checked by their own tools: the desktop entry (desktop-file-validate), the
# AppStream metadata (appstreamcli, offline, with its pedantic checks) and the manual pages (man, with
# every warning groff gives shown and taken as a failure, as lintian does).
#   validate.sh DESKTOP_FILE METAINFO MAN_PAGE...
set -u
desktop=$1 metainfo=$2
shift 2
status=0
# Its hints too: a clean entry gets no word from it.
out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || { echo "$out" >&2; status=1; }
appstreamcli validate --pedantic --no-net "$metainfo" >/dev/null || { appstreamcli validate --pedantic --no-net "$metainfo"; status=1; }
for page in "$@"; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page: $warnings" >&2; status=1; }
  # Every section a reader looks for.
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "EXIT STATUS" ENVIRONMENT BUGS "SEE ALSO"; do
    zcat -f "$page" | grep -q "^\.SH $section\$" || { echo "$page: no $section section" >&2; status=1; }
  done
done
[ "$status" = 0 ] && echo "validate: $desktop, $metainfo and $# manual pages pass"
exit "$status"
