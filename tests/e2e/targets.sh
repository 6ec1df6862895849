# Sourced by the end-to-end scripts: where they click in the main window.
# shellcheck shell=bash
# shellcheck disable=SC2034  # each script uses the targets it needs

# Where the cases click, in twips from the top-left corner of the main
# window's client area, below its menu bar: a point inside each element, from
# its place in the window's layout. A page's elements are placed from the tab
# control's corner, which is the client area's; a check box in a frame from
# the frame's, added here. The About window's Back counts from that window's
# corner.
declare -rA target=(
  # The six tabs share the 5580 twips of the row equally and are 520 high.
  [tab_general]="465 260"
  [tab_player1]="1395 260"
  [tab_player2]="2325 260"
  [tab_items]="3255 260"
  [tab_items2]="4185 260"
  [tab_magic]="5115 260"
  [save]="4747 4987"           # cmdSave at 4320,4800, 855 x 375: its centre
  [money]="3000 3380"          # txtMoney at 2520,3240, 1215 x 285
  [p1_hit_points]="2000 740"   # txtHP(0) at 1800,600, 1095 x 285
  [p1_experience]="2000 1700"  # txtExp at 1800,1560
  [p1_defense]="4300 740"      # txtStat(0) at 4080,600, 975 x 285
  [p1_white_mp]="2000 2180"    # txtMP(0) to txtMP(2) at 1800,2040 / 2520 / 3000
  [p1_black_mp]="2000 2660"
  [p1_wizard_mp]="2000 3140"
  [p2_white_mp]="2000 1700"    # txtMP(3) to txtMP(5) at 1800,1560 / 2040 / 2520
  [p2_black_mp]="2000 2180"
  [p2_wizard_mp]="2000 2660"
  [quantity_1]="4100 860"      # txtQty(0) to txtQty(3) at 3840,720 / 1200 / 1680 / 2160
  [quantity_2]="4100 1340"
  [quantity_3]="4100 1820"
  [quantity_4]="4100 2300"
  [multi_key]="560 2467"       # chkItem(3) at 360,2280: on its box, left of the caption's end
  [p1_life]="440 847"          # chkMagic(0) at 120,360 in Frame1 at 120,360
  [p2_aero]="3200 2047"        # chkMagic1(4) at 120,1560 in Frame2 at 2880,360
  [about_back]="1987 3067"     # cmdBack at 1560,2880, 855 x 375: its centre
)

# Client area of the main window below its menu bar, in pixels (96 dpi: 15 twips a pixel).
readonly client_width=374 client_height=355
