#pragma once
// The map of the fields this editor knows inside a save state. The party's
// values live in the console's work RAM (WRAM), whatever emulator saved it;
// every place a save state is read or written comes from kFields plus the
// offset at which the file's format keeps WRAM, and nothing else names one.

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <optional>

class QString;

namespace fields {

enum class Encoding {
    Byte,       // unsigned, 0..255
    U16,        // unsigned little-endian
    U24,        // unsigned little-endian, three bytes
    S32,        // two's complement little-endian
    Code,       // a code of the weapon or item table
    Flags,      // one bit per thing owned or known
    Attack,     // shown value = stored byte + 20
};

// What the user enters for a field: the one answer to whether a box, a list
// or nothing shows it, and to what a load puts there.
enum class Input {
    None,           // nothing: flag bytes, changed by check boxes and grants
    Number,         // a number typed into a box, which a load fills
    UnshownNumber,  // a number typed into a box, which a load leaves alone
    Choice,         // a name chosen from the list of its code table
};

// What a field holds, in the game's terms; Field::index tells the fields of
// one kind apart (a player's hit points and maximum, the four item slots...).
enum class Owner {
    Money,
    Experience,
    HitPoints,    // player 1's two, then player 2's
    MagicPoints,  // white, black, wizard: player 1's, then player 2's
    Stat,
    Quantity,     // of an item slot
    Weapon,       // a code of kWeapons
    Item,         // a code of kItems
    SpecialItems,
    Spells,       // two bytes a player
    OwnedWeapons,
    OwnedArmor,
};

struct Field {
    const char *name;  // row name for tests and diagnostics
    int offset;        // in WRAM: 0 is $7E0000
    int width;         // bytes, little-endian
    Encoding encoding;
    Input input;
    Owner owner;
    int index;         // index within the owner's array
    qint64 min;        // range of shown values that saving accepts (boxes only)
    qint64 max;
    const char *boxName;  // what messages call its box or list; null where none shows it
};

// Whether the user types the field's value into a box, which saving checks.
constexpr bool hasBox(const Field &field)
{
    return field.input == Input::Number || field.input == Input::UnshownNumber;
}

// A constant table whose length is the number of its rows: a new row is one line.
template <typename Row, std::size_t N>
constexpr std::array<Row, N> tableOf(const Row (&rows)[N])
{
    std::array<Row, N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = rows[i];
    return table;
}

inline constexpr qint64 kInt32Min = -2147483648LL;
inline constexpr qint64 kMaxMoney = 9999999;
inline constexpr qint64 kMaxExperience = 9999999;

// The console's work RAM, as every supported emulator stores it.
inline constexpr int kWramSize = 128 * 1024;
// ZSNES keeps WRAM from this file offset on: its 28-byte header, then 3,063
// bytes of processor and video state.
inline constexpr int kZsnesWramOffset = 3091;

// Keep in offset order.
inline constexpr auto kFields = tableOf<Field>({
    {"money", 3716, 4, Encoding::S32, Input::Number, Owner::Money, 0, kInt32Min, kMaxMoney, "Money"},
    {"item 1 code", 3742, 1, Encoding::Code, Input::Choice, Owner::Item, 0, 0, 0, "Item 1"},
    {"item 1 quantity", 3743, 1, Encoding::Byte, Input::Number, Owner::Quantity, 0, 0, 99, "Item 1 Quantity"},
    {"item 2 code", 3744, 1, Encoding::Code, Input::Choice, Owner::Item, 1, 0, 0, "Item 2"},
    {"item 2 quantity", 3745, 1, Encoding::Byte, Input::Number, Owner::Quantity, 1, 0, 99, "Item 2 Quantity"},
    {"item 3 code", 3746, 1, Encoding::Code, Input::Choice, Owner::Item, 2, 0, 0, "Item 3"},
    {"item 3 quantity", 3747, 1, Encoding::Byte, Input::Number, Owner::Quantity, 2, 0, 99, "Item 3 Quantity"},
    {"item 4 code", 3748, 1, Encoding::Code, Input::Choice, Owner::Item, 3, 0, 0, "Item 4"},
    {"item 4 quantity", 3749, 1, Encoding::Byte, Input::Number, Owner::Quantity, 3, 0, 99, "Item 4 Quantity"},
    {"special items 1", 3750, 1, Encoding::Flags, Input::None, Owner::SpecialItems, 0, 0, 0, nullptr},
    {"special items 2", 3751, 1, Encoding::Flags, Input::None, Owner::SpecialItems, 1, 0, 0, nullptr},
    {"p1 experience", 4113, 3, Encoding::U24, Input::UnshownNumber, Owner::Experience, 0, 0, kMaxExperience, "EXP"},
    {"p1 hit points", 4116, 2, Encoding::U16, Input::Number, Owner::HitPoints, 0, 0, 65535, "Player 1 Hit Points"},
    {"p1 max hit points", 4118, 2, Encoding::U16, Input::Number, Owner::HitPoints, 1, 0, 65535, "Player 1 Max Hit Points"},
    {"p1 white mp", 4120, 1, Encoding::Byte, Input::Number, Owner::MagicPoints, 0, 0, 99, "Player 1 White Magic Points"},
    {"p1 black mp", 4121, 1, Encoding::Byte, Input::Number, Owner::MagicPoints, 1, 0, 99, "Player 1 Black Magic Points"},
    {"p1 wizard mp", 4122, 1, Encoding::Byte, Input::Number, Owner::MagicPoints, 2, 0, 99, "Player 1 Wizard Magic Points"},
    {"p1 defense", 4131, 1, Encoding::Byte, Input::Number, Owner::Stat, 0, 0, 255, "Player 1 Defense"},
    {"p1 speed", 4132, 1, Encoding::Byte, Input::Number, Owner::Stat, 1, 0, 255, "Player 1 Speed"},
    {"p1 magic", 4133, 1, Encoding::Byte, Input::Number, Owner::Stat, 2, 0, 255, "Player 1 Magic"},
    {"p1 weapon", 4145, 1, Encoding::Code, Input::Choice, Owner::Weapon, 0, 0, 0, "Player 1 Weapon"},
    {"owned weapons 1", 4146, 1, Encoding::Flags, Input::None, Owner::OwnedWeapons, 0, 0, 0, nullptr},
    {"owned weapons 2", 4147, 1, Encoding::Flags, Input::None, Owner::OwnedWeapons, 1, 0, 0, nullptr},
    {"owned armor 1", 4149, 1, Encoding::Flags, Input::None, Owner::OwnedArmor, 0, 0, 0, nullptr},
    {"owned armor 2", 4150, 1, Encoding::Flags, Input::None, Owner::OwnedArmor, 1, 0, 0, nullptr},
    {"owned armor 3", 4151, 1, Encoding::Flags, Input::None, Owner::OwnedArmor, 2, 0, 0, nullptr},
    {"p1 spells 1", 4152, 1, Encoding::Flags, Input::None, Owner::Spells, 0, 0, 0, nullptr},
    {"p1 spells 2", 4153, 1, Encoding::Flags, Input::None, Owner::Spells, 1, 0, 0, nullptr},
    {"p1 accuracy", 4160, 1, Encoding::Byte, Input::Number, Owner::Stat, 3, 0, 255, "Player 1 Accuracy"},
    {"p1 evade", 4161, 1, Encoding::Byte, Input::Number, Owner::Stat, 4, 0, 255, "Player 1 Evade"},
    {"p2 hit points", 4244, 2, Encoding::U16, Input::Number, Owner::HitPoints, 2, 0, 65535, "Player 2 Hit Points"},
    {"p2 max hit points", 4246, 2, Encoding::U16, Input::Number, Owner::HitPoints, 3, 0, 65535, "Player 2 Max Hit Points"},
    {"p2 white mp", 4248, 1, Encoding::Byte, Input::Number, Owner::MagicPoints, 3, 0, 99, "Player 2 White Magic Points"},
    {"p2 black mp", 4249, 1, Encoding::Byte, Input::Number, Owner::MagicPoints, 4, 0, 99, "Player 2 Black Magic Points"},
    {"p2 wizard mp", 4250, 1, Encoding::Byte, Input::Number, Owner::MagicPoints, 5, 0, 99, "Player 2 Wizard Magic Points"},
    // The attack byte cannot hold a shown value below 20: it would wrap to 236..255.
    {"p2 attack", 4258, 1, Encoding::Attack, Input::Number, Owner::Stat, 5, 20, 255, "Player 2 Attack"},
    {"p2 defense", 4259, 1, Encoding::Byte, Input::Number, Owner::Stat, 6, 0, 255, "Player 2 Defense"},
    {"p2 speed", 4260, 1, Encoding::Byte, Input::Number, Owner::Stat, 7, 0, 255, "Player 2 Speed"},
    {"p2 magic", 4261, 1, Encoding::Byte, Input::Number, Owner::Stat, 8, 0, 255, "Player 2 Magic"},
    {"p2 weapon", 4273, 1, Encoding::Code, Input::Choice, Owner::Weapon, 1, 0, 0, "Player 2 Weapon"},
    {"p2 spells 1", 4280, 1, Encoding::Flags, Input::None, Owner::Spells, 2, 0, 0, nullptr},
    {"p2 spells 2", 4281, 1, Encoding::Flags, Input::None, Owner::Spells, 3, 0, 0, nullptr},
    {"p2 accuracy", 4288, 1, Encoding::Byte, Input::Number, Owner::Stat, 9, 0, 255, "Player 2 Accuracy"},
    {"p2 evade", 4289, 1, Encoding::Byte, Input::Number, Owner::Stat, 10, 0, 255, "Player 2 Evade"},
});

inline constexpr std::size_t kFieldCount = kFields.size();

// Saving takes and checks the entries group by group in this order, each group
// from its lowest index, and stops at the first refusal.
inline constexpr std::array<Owner, 8> kEntryOrder{
    Owner::Weapon, Owner::Item, Owner::Money, Owner::Experience,
    Owner::Quantity,     Owner::HitPoints,    Owner::MagicPoints,    Owner::Stat,
};

constexpr int firstFieldOffset()
{
    int start = kFields[0].offset;
    for (const Field &f : kFields)
        start = f.offset < start ? f.offset : start;
    return start;
}
constexpr int fieldsEnd()
{
    int end = 0;
    for (const Field &f : kFields)
        end = f.offset + f.width > end ? f.offset + f.width : end;
    return end;
}
// The run of WRAM bytes the fields span: the only part of a save state that
// is ever read or written.
inline constexpr int kRunStart = firstFieldOffset();
inline constexpr int kRunLength = fieldsEnd() - kRunStart;
static_assert(fieldsEnd() <= kWramSize, "every field lies in WRAM");

// Where a field lies in a ZSNES save state.
constexpr int zsnesOffset(const Field &field) { return kZsnesWramOffset + field.offset; }

// A complete ZSNES save state reaches at least to the end of the last field.
inline constexpr int kMinimumFileSize = kZsnesWramOffset + fieldsEnd();

// The one field of an owner and index; every pair that kFields holds exists once.
const Field &fieldOf(Owner owner, int index);
// Where a field stands in kFields, the index of its value in FieldValues.
std::size_t fieldIndexOf(Owner owner, int index);
inline std::size_t fieldIndex(const Field &field) { return std::size_t(&field - kFields.data()); }

// The raw little-endian value of every field, in kFields order.
using FieldValues = std::array<quint32, kFieldCount>;

struct NamedCode {
    quint8 code;
    const char *name;
};

// Keep in code order: list index = code - 32.
inline constexpr std::array<NamedCode, 15> kWeapons{{
    {32, "Steel Sword"}, {33, "Knight Sword"}, {34, "Excalibur"},   {35, "Axe"},
    {36, "Battle Axe"},  {37, "Giants Axe"},   {38, "Cat Claw"},    {39, "Charm Claw"},
    {40, "Dragon Claw"}, {41, "Bomb"},         {42, "Jumbo Bomb"},  {43, "Mega Grenade"},
    {44, "Morning Star"}, {45, "Bow Of Grace"}, {46, "Ninja Star"},
}};

// Keep in code order: list index = code - 16.
inline constexpr std::array<NamedCode, 4> kItems{{
    {16, "Cure"}, {17, "Heal"}, {18, "Seed"}, {19, "Refresher"},
}};

// List index of a code, or nothing when the code is not in the table.
std::optional<int> weaponListIndex(quint32 code);
std::optional<int> itemListIndex(quint32 code);
// Code of a list text compared exactly (case and spaces count), or nothing.
std::optional<quint8> weaponCodeOf(const QString &text);
std::optional<quint8> itemCodeOf(const QString &text);

// One check box: the bit it owns in a byte of a pair.
struct FlagBox {
    const char *caption;
    int byte;   // 0 = first byte of the pair, 1 = second
    quint8 bit;
};

// Same index, same spell for both players; player 2's bytes follow player 1's.
inline constexpr auto kSpellBoxes = tableOf<FlagBox>({
    {"Life", 0, 0x10},  {"Heal", 0, 0x20},   {"Cure", 0, 0x40},     {"Exit", 0, 0x80},
    {"Aero", 0, 0x01},  {"Fire", 0, 0x02},   {"Blizzard", 0, 0x04}, {"Quake", 0, 0x08},
    {"Flare", 1, 0x10}, {"Meteor", 1, 0x20}, {"White", 1, 0x40},    {"Thunder", 1, 0x80},
});

// Box i owns bit 1 << i of its column's byte.
inline constexpr auto kSpecialItemBoxes0 = tableOf<FlagBox>({
    {"Thunder Rock", 0, 0x01}, {"Magic Mirror", 0, 0x02}, {"Mask", 0, 0x04},
    {"Multi Key", 0, 0x08},    {"Venus Key", 0, 0x10},    {"Wakewater", 0, 0x20},
    {"Tree Wither", 0, 0x40},  {"Elixir", 0, 0x80},
});
inline constexpr auto kSpecialItemBoxes1 = tableOf<FlagBox>({
    {"Sky Coin", 1, 0x01},     {"Sun Coin", 1, 0x02},     {"River Coin", 1, 0x04},
    {"Sand Coin", 1, 0x08},    {"Mobius Crest", 1, 0x10}, {"Gemini Crest", 1, 0x20},
    {"Libra Crest", 1, 0x40},  {"Captains Cap", 1, 0x80},
});

} // namespace fields
