# Sourced by the end-to-end scripts: a save state of seeded bytes, with a
# value every bounded field accepts, so that a save of the loaded values
# succeeds and must give back the same file.
make_pristine_state() {  # make_pristine_state PATH
  local fixture=$1
  perl -e 'srand(20261216); print map { chr int rand 256 } 1 .. 272 * 1024' >"$fixture"
  put() {  # put OFFSET HEXBYTE...
    local offset=$1 bytes='' b
    shift
    for b in "$@"; do bytes+="\\x$b"; done
    # shellcheck disable=SC2059
    printf "$bytes" | dd of="$fixture" bs=1 seek="$offset" conv=notrunc status=none
  }
  put 6807 87 d6 12 00        # money 1234567
  put 6833 10 05 11 0a 12 00 13 63  # items Cure 5, Heal 10, Seed 0, Refresher 99
  put 6841 a5 3c              # special items
  put 7204 31 d4 00           # player 1 experience 54321
  put 7207 2c 01 e7 03        # player 1 hit points 300, max 999
  put 7211 0c 22 38           # player 1 magic points 12, 34, 56
  put 7236 23                 # player 1 weapon: Axe
  put 7243 5a f3              # player 1 spells
  put 7339 01 02 03           # player 2 magic points
  put 7349 1e                 # player 2 attack, shown as 50
  put 7364 2e                 # player 2 weapon: Ninja Star
  put 7371 81 42              # player 2 spells
}
