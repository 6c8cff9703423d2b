#!/bin/sh
# merge-catalogue.sh OUT.po FRAGMENT.po...
# Merges the fragments of one language. One text may be translated in several fragments, but
# always the same way: all programs share the catalogue, so a second, different translation
# would silently change another program's texts. Such a conflict fails the build.
set -eu
out=$1
shift
msgcat --to-code=UTF-8 -o "$out" "$@"
conflicts=$(msgattrib --only-fuzzy --no-obsolete "$out" | grep '^msgid "' | grep -v '^msgid ""$' || true)
if [ -n "$conflicts" ]; then
  echo "Texts translated differently in two catalogue fragments:" >&2
  echo "$conflicts" >&2
  for f in "$@"; do
    echo "$conflicts" | while IFS= read -r line; do
      grep -n -F -x -A1 -- "$line" "$f" | sed "s|^|$f:|" >&2 || true
    done
  done
  exit 1
fi
