#pragma once
// Every text the windows show: titles, captions, tool tips and message boxes.
// The file layer words its own messages, and the entry checks their refusals.

namespace texts {

// Shown in the title bar of the main window and of a box that has no title of its own.
inline constexpr char kApplicationTitle[] = "Thalorim";

// Message boxes.
// A command that needs a save state, before any was loaded.
inline constexpr char kPleaseLoadFile[] = "Please load a file";
inline constexpr char kSaved[] = "Saved, Happy Gaming!";
inline constexpr char kGranted[] = "Ok";
inline constexpr char kPromptTitle[] = "Edit Confirmation.";
inline constexpr char kSpecialItemsPrompt[] =
    "Do you want to edit the Special Items? It will overwrite current items.";
inline constexpr char kMagicPrompt[] = "Do you want to edit the Magic?  It will overwrite current Magic.";

// The dialog that asks which state of an archive to open (standalone bsnes's
// .bsz), and the main window's title once one is open: "Thalorim - Quick slot 1".
inline constexpr char kChooseStateTitle[] = "Choose a Save State";
// %1: the file's name.
inline constexpr char kChooseState[] = "%1 holds several save states. Which one do you want to edit?";
inline constexpr char kStateColumn[] = "State";
inline constexpr char kSavedColumn[] = "Saved";
// When a state was saved, as bsnes's own State Manager shows it.
inline constexpr char kSavedFormat[] = "yyyy-MM-dd hh:mm:ss";
inline constexpr char kOk[] = "OK";
inline constexpr char kCancel[] = "Cancel";
inline constexpr char kTitleWithState[] = "%1 - %2";

// The Load dialog's filters: save states first, then every file.
inline constexpr char kSaveStatesFilter[] = "Save states";
inline constexpr char kAllFilesFilter[] = "All files (*)";
// The names the emulators give the save states this editor edits, one row a
// format; the "Save states" filter offers them all. A file picked under "All
// files" is recognised by its content all the same.
inline constexpr const char *kSaveStatePatterns[] = {
    "*.zs*",            // ZSNES: *.zst, *.zs1 to *.zs9
    // Snes9x: slots 0 to 9, its freeze file, the game it keeps when left more
    // than five minutes after a save or load, and the one it keeps before loading a state.
    "*.00[0-9] *.frz *.oops *.undo",
    "*.state*",              // RetroArch, with every core: *.state, *.state1..., *.state.auto
    "*.bs[1-9] *.bsu *.blu", // ares: slots 1 to 9, and the states its undo keeps
    "*.mss",                 // Mesen2
    "*.bsz *.bst",           // standalone bsnes: its archive of states, and a state kept as a file of its own
};

// Menus.
inline constexpr char kFileMenu[] = "&File";
inline constexpr char kLoad[] = "&Load";
inline constexpr char kSave[] = "&Save";
inline constexpr char kExit[] = "E&xit";
inline constexpr char kHelpMenu[] = "&Help";
inline constexpr char kAbout[] = "&About";

// Tabs, and the button beside them.
inline constexpr char kGeneralTab[] = "General";
// The tabs of the players' pages, and the frames of the "Magic" page.
inline constexpr char kPlayer1[] = "Player 1";
inline constexpr char kPlayer2[] = "Player 2";
inline constexpr char kItemsTab[] = "Items";
inline constexpr char kSpecialItemsTab[] = "Items 2";
inline constexpr char kMagicTab[] = "Magic";
inline constexpr char kSaveButton[] = "Save";
inline constexpr char kSaveTip[] = "Saves the changes made";

// "General".
inline constexpr char kWelcome[] = "Hello, My name is Brannoc, and I created this editor.  I would like to "
                                   "thank you for using this, and hope it helps.";
inline constexpr char kReadFirst[] = "Make Sure to read the ReadmeFirst! file.";
inline constexpr char kMoney[] = "Money:";

// "Player 1" and "Player 2".
inline constexpr char kHitPoints[] = "Hit Points:";
inline constexpr char kMaxHitPoints[] = "Max Hit Points:";
inline constexpr char kExperience[] = "Experience:";
inline constexpr char kWhitePoints[] = "White Magic Points:";
inline constexpr char kBlackPoints[] = "Black Magic Points:";
inline constexpr char kWizardPoints[] = "Wizard Magic Points:";
inline constexpr char kWeapon[] = "Weapon:";
inline constexpr char kAttack[] = "Attack:";
inline constexpr char kDefense[] = "Defense:";
inline constexpr char kSpeed[] = "Speed:";
inline constexpr char kMagic[] = "Magic:";
inline constexpr char kAccuracy[] = "Accuracy:";
inline constexpr char kEvade[] = "Evade:";
inline constexpr char kAllWeapons[] = "All Weapons";
inline constexpr char kAllWeaponsTip[] = "Give all the weapons";
inline constexpr char kAllArmor[] = "All Armor";
inline constexpr char kAllArmorTip[] = "Gives all the armor";

// "Items".
inline constexpr char kItem1[] = "Item 1:";
inline constexpr char kItem2[] = "Item 2:";
inline constexpr char kItem3[] = "Item 3:";
inline constexpr char kItem4[] = "Item 4:";
inline constexpr char kQuantity[] = "Quantity:";

// "Items 2".
inline constexpr char kRows2And3[] = "Row 2 and 3 items:";
inline constexpr char kRows4And5[] = "Row 4 and 5 items:";
inline constexpr char kAllSpecialItems[] = "All Special Items";
inline constexpr char kAllSpecialItemsTip[] = "Gives all special items";

// "Magic".
inline constexpr char kWhiteMagic[] = "White Magic:";
inline constexpr char kBlackMagic[] = "Black Magic:";
inline constexpr char kWizardMagic[] = "Wizard Magic:";
inline constexpr char kAllMagic[] = "All Magic";
inline constexpr char kAllMagicTip1[] = "Gives player 1 all magic";
inline constexpr char kAllMagicTip2[] = "Gives player 2 all magic";

// The About window.
inline constexpr char kAboutTitle[] = "About the Program";
inline constexpr char kCreatedBy[] = "This program is a creation from Brannoc.";
inline constexpr char kVersion[] = "Version ";
inline constexpr char kContact[] = "If you have any questions, comments or bugs, e-mail me at  brannoc@example.org";
inline constexpr char kSignature[] = "Brannoc";
inline constexpr char kBack[] = "Back";

} // namespace texts
