#pragma once
// Every sentence with which saving refuses an entry, beside the checks in
// entry_checks.cpp that choose them. %1 is the box's name, %2 a bound.

namespace fields::refusals {

// Saving words its refusal of a value above the bound once per group of
// boxes, as it always has: hit points without digit grouping, the quantities
// as "items". The entry checks choose the sentence by the field's group.
inline constexpr char kMoneyTooHigh[] = "Please set Money to 9,999,999 or below";
inline constexpr char kExperienceTooHigh[] = "Please set EXP to 9,999,999 or below";
inline constexpr char kQuantityTooHigh[] = "Please set all items to 99 or below";
inline constexpr char kHitPointsTooHigh[] = "Please set all HP and Max HP to 65535 or below";
inline constexpr char kMagicPointsTooHigh[] = "Please set all MP to 99 or below";
inline constexpr char kStatTooHigh[] = "Please set all stats to 255 or below";

// A group without a sentence of its own.
inline constexpr char kAbove[] = "Please set %1 to %2 or below";
inline constexpr char kBelow[] = "Please set %1 to %2 or above";
inline constexpr char kNotANumber[] = "Please enter a number for %1";
inline constexpr char kNotInList[] = "Please choose %1 from the list";

} // namespace fields::refusals
