#!/usr/bin/env bash
# The lists of keys made from packaging/usage.txt against what they describe:
#   check_lists.sh SOURCE-DIR USAGE-DIR
# - the web page's list (keys.js) names every key the keyboard handler reads
#   and no other;
# - the README's table of keys is the one made from the text (after an edit
#   of packaging/usage.txt, copy USAGE-DIR/keys.md into the README).
set -euo pipefail
source_dir=${1:?usage: check_lists.sh SOURCE-DIR USAGE-DIR}
usage_dir=${2:?usage: check_lists.sh SOURCE-DIR USAGE-DIR}
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# The keys HandleKey reads, by name: the virtual keys it names, and letters.
handler_keys() {
  local handler="$source_dir/settings/settings.cpp"
  grep -oE 'case VK_[A-Z]+:' "$handler" | sed -E 's/case VK_([A-Z])([A-Z]*):/\1\L\2/'
  grep -oE "case '[A-Z0-9]':" "$handler" | cut -c7
}

# The keys the page lists: the first string of each entry, split at " / ".
page_keys() {
  grep -oE '^  \["[^"]+"' "$usage_dir/keys.js" | sed -E 's/^  \["//; s/"$//; s| / |\n|g'
}

read_keys=$(handler_keys | LC_ALL=C sort)
listed_keys=$(page_keys | LC_ALL=C sort)
[ "$(echo "$read_keys" | wc -l)" -ge 20 ] || fail "found only these keys in the handler: $read_keys"
missing=$(LC_ALL=C comm -23 <(echo "$read_keys") <(echo "$listed_keys" | uniq))
extra=$(LC_ALL=C comm -13 <(echo "$read_keys") <(echo "$listed_keys" | uniq))
[ -z "$missing" ] || fail "keys the program reads that the page does not list: $missing"
[ -z "$extra" ] || fail "keys the page lists that the program does not read: $extra"
dups=$(echo "$listed_keys" | uniq -d)
[ -z "$dups" ] || fail "keys listed twice: $dups"

# The README's table: the lines after the marker, up to the first line that
# is not part of the table.
readme_table=$(awk '/<!-- keys: /{on=1; next} on && /^\|/{print; next} on{exit}' "$source_dir/README.md")
if [ "$readme_table" != "$(cat "$usage_dir/keys.md")" ]; then
  fail "the README's table of keys is not the one made from packaging/usage.txt:
$(diff <(echo "$readme_table") "$usage_dir/keys.md" || true)"
fi

[ "$failed" = 0 ] || exit 1
echo "ok: $(echo "$read_keys" | wc -l) keys read, listed on the page and in the README"
