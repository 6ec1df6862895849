#pragma once
// What the main window holds beside its boxes: the chosen save state, the
// values that no box shows, and the prompts' answers. The window builds it
// from its editing model for whoever asks.

#include <QString>
#include <QtGlobal>

#include <array>

struct EditorState {
    QString SaveStatePath;                  // empty until a file was loaded
    QString StateName;                      // of a file of several states, the one open: "Quick slot 1"
    std::array<quint8, 2> WeaponCode{};     // player 1, player 2
    std::array<quint8, 4> ItemCode{};       // item slots 1 to 4
    std::array<quint8, 2> SpecialItemFlags{};
    std::array<quint8, 4> SpellFlags{};     // player 1 in 0 and 1, player 2 in 2 and 3
    std::array<quint8, 2> WeaponFlags{};
    std::array<quint8, 3> ArmorFlags{};
    qint32 Experience = 0;
    bool SpecialEditActive = false;
    bool SpellEditActive = false;
};
