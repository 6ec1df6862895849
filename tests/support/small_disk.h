#pragma once
// A file system of 1 MiB that a test mounts (as root) and fills up, to see
// what a save does on a full disk.

#include <QString>

class SmallDisk final {
public:
    // Mounts a small tmpfs on the folder, which must exist.
    explicit SmallDisk(const QString &folder);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // Empty once mounted; otherwise why it could not be, for a skip message.
    const QString &whyNot() const { return whyNot_; }

    // Fills the disk with a file named "filler" until not one more block fits.
    bool fill() const;

    // Frees the disk block under the page that holds `offset`: writing there
    // then needs a new block, which a full disk cannot give.
    static bool punchHole(const QString &path, qint64 offset);

private:
    QString folder_;
    QString whyNot_;
};
