#pragma once
// One save state as the editor holds it between a load and a save: the value
// of every field, the text its box shows, and the checks that stand between
// the entries and the file. It knows no widget: the window binds each box to
// a field index and passes on what the user left in it.

#include "fields/field_map.h"
#include "file/save_state_file.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace editing {

// The box of a number that no load shows (experience) shows this until the
// user types a value of their own; saving takes it, as an empty box, for
// "keep the stored value".
inline constexpr char kEnterAmount[] = "Enter amount";

// What the user left in the box or list of a field.
struct Entry {
    QString text;
    bool cut = false;  // the box reached its length limit, so the text may have lost its end
};
// Only the fields with a box or a list are read.
using Entries = std::array<Entry, fields::kFieldCount>;

struct SaveOutcome {
    enum class Kind { Saved, FileRefused, EntryRefused, WriteFailed };
    Kind kind = Kind::Saved;
    QString message;        // why it did not save; empty when saved
    QString notice;         // what opening the file did besides (a file put back), whatever the outcome; or empty
    std::size_t field = 0;  // the field whose entry was refused
    // The list entries that typed texts named, in the order taken: the lists
    // show them from now on, whatever the outcome.
    std::vector<std::pair<std::size_t, int>> chosenEntries;
};

// A state of a file that holds several (standalone bsnes's archive): its
// name as the emulator gives it, and when it was saved.
using StoredState = file::StoredState;

class SaveStateEdit final {
public:
    // Reads every field of the file, which becomes the one that saves write.
    // Returns the message that refuses the file, or an empty string; a
    // refused file changes nothing. A file of several states is read at the
    // one `state` names; with none named it is refused, and choices() lists
    // them for the user to choose from.
    [[nodiscard]] QString load(const QString &path, const std::optional<StoredState> &state = std::nullopt);
    // What the last load did besides reading (a file put back), for the user; or empty.
    const QString &loadNotice() const { return loadNotice_; }
    // The states the last load found to choose from, most recent first; empty unless it needed a choice.
    const std::vector<StoredState> &choices() const { return choices_; }
    const QString &path() const { return path_; }
    bool hasFile() const { return !path_.isEmpty(); }
    // The state of the file being edited, where it holds several; nothing for any other file.
    const std::optional<StoredState> &state() const { return state_; }

    // The raw value of a field, as read, taken or granted.
    quint32 stored(std::size_t field) const { return values_[field]; }
    void setStored(std::size_t field, quint32 value) { values_[field] = value; }
    // Sets or clears one bit of a flag byte outright.
    void setBit(std::size_t field, quint8 bit, bool on);
    // Every field of an owner at once (a grant, or a flag page's fresh start).
    void fill(fields::Owner owner, quint8 value);

    // The text a load puts into the field's box, or nothing where the box
    // keeps its own (fields::Input::UnshownNumber) or there is no box.
    std::optional<QString> loadedText(std::size_t field) const;
    // The list entry of a code field, or nothing for a code outside its table.
    std::optional<int> listIndex(std::size_t field) const;

    // Takes and checks every entry in fields::kEntryOrder and writes all fields in
    // one go, or nothing. List choices and a typed unshown number are taken
    // as their checks pass, and stay taken when a later one refuses.
    [[nodiscard]] SaveOutcome save(const Entries &entries);

private:
    struct Refusal {
        QString message;
        std::size_t field;
    };
    [[nodiscard]] std::optional<Refusal> takeEntries(const Entries &entries, fields::FieldValues &values,
                                                     SaveOutcome &outcome);

    QString path_;
    QString loadNotice_;
    std::vector<StoredState> choices_;
    std::optional<StoredState> state_;
    fields::FieldValues values_{};
};

// The names a code field's list offers, in list order.
QStringList listEntries(const fields::Field &field);

} // namespace editing
