#!/usr/bin/env bash
# Writes the C++ arrays that ares' own build makes from a resource.bml with
# its tool "sourcery", which the pinned v148 archive does not hold:
#   resources.sh FOLDER   (FOLDER holds resource.bml; writes resource.cpp and resource.hpp there)
# resource.bml nests "namespace name=N" lines by indentation and names each
# file in a "binary name=N file=PATH" line (PATH relative to FOLDER, quoted
# where it holds spaces); each becomes `const unsigned char N[size]`.
set -euo pipefail
(($# == 1)) || { echo "usage: $0 FOLDER" >&2; exit 2; }
folder=$1
cpp=$folder/resource.cpp
hpp=$folder/resource.hpp

# One line a binary: the namespaces joined by spaces, a tab, its name, a tab, its file.
entries=$(awk '
  {
    indent = match($0, /[^ ]/) - 1
    line = substr($0, indent + 1)
    while (depth > 0 && indents[depth] >= indent) depth--
  }
  line ~ /^namespace name=/ {
    depth++; indents[depth] = indent; names[depth] = substr(line, 16); next
  }
  line ~ /^binary name=/ {
    rest = substr(line, 13)
    name = substr(rest, 1, index(rest, " ") - 1)
    file = substr(rest, index(rest, "file=") + 5)
    gsub(/^"|"$/, "", file)
    path = ""
    for (i = 1; i <= depth; i++) path = path (i > 1 ? " " : "") names[i]
    printf "%s\t%s\t%s\n", path, name, file
  }
' "$folder/resource.bml")

open() { local n; for n in $1; do printf 'namespace %s {\n' "$n"; done; }
close() { local n; for n in $1; do printf '}\n'; done; }

{
  printf '#include "resource.hpp"\n\n'
} >"$cpp.new"
: >"$hpp.new"
while IFS=$'\t' read -r spaces name file; do
  size=$(stat -c %s "$folder/$file")
  { open "$spaces"; printf 'extern const unsigned char %s[%s];\n' "$name" "$size"; close "$spaces"; } >>"$hpp.new"
  {
    open "$spaces"
    printf 'const unsigned char %s[%s] = {\n' "$name" "$size"
    od -An -v -tu1 -w32 "$folder/$file" | sed -e 's/^ *//' -e 's/  */,/g' -e 's/$/,/'
    printf '};\n'
    close "$spaces"
  } >>"$cpp.new"
done <<<"$entries"
mv "$hpp.new" "$hpp"
mv "$cpp.new" "$cpp"
