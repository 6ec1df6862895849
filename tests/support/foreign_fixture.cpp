#include "tests/support/foreign_fixture.h"

#include "tests/support/save_state_fixture.h"

#include <QString>

namespace fixture {

namespace {

QString notAState(const char *what) { return QStringLiteral("it is %1, not a save state").arg(QLatin1String(what)); }

QString notYet(const char *what)
{
    return QStringLiteral("it is %1, which this editor cannot edit yet").arg(QLatin1String(what));
}

const QString kBatterySave = QStringLiteral("it looks like a battery save (the game's own save slots), not a save "
                                            "state; the editor edits save states");

// `text` repeated to at least `size` bytes of UTF-8.
QByteArray textOf(const QString &text, int size)
{
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += text.toUtf8();
    return bytes;
}

QByteArray utf16(const QString &text, bool littleEndian)
{
    QByteArray bytes;
    for (const char16_t unit : text.toStdU16String()) {
        const char high = char(unit >> 8);
        const char low = char(unit & 0xFF);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

} // namespace

QByteArray gameImage(qint64 size, qint64 headerAt, quint8 mapMode, quint32 seed)
{
    QByteArray image = randomBytes(int(size), seed);
    const QByteArray title = QByteArrayLiteral("THALORIM CRAFTED ROM ");
    image.replace(int(headerAt), title.size(), title);
    int romSize = 5;  // 32 KiB << (n - 5)
    while ((qint64(1024) << romSize) < size && romSize < 13)
        ++romSize;
    const char fields[] = {char(mapMode), 0x02, char(romSize), 0x03, 0x01, 0x00, 0x00};
    image.replace(int(headerAt) + 0x15, int(sizeof fields), QByteArray(fields, int(sizeof fields)));
    putLE(image, int(headerAt) + 0x3C, 2, 0x8000);  // the reset vector, into ROM
    // With complement 0xFFFF and checksum 0 in place, the four bytes add up to
    // what any valid pair adds up to, so the sum taken now is the checksum.
    putLE(image, int(headerAt) + 0x1C, 2, 0xFFFF);
    putLE(image, int(headerAt) + 0x1E, 2, 0);
    quint32 sum = 0;
    for (const char c : image)
        sum += quint8(c);
    putLE(image, int(headerAt) + 0x1C, 2, (sum & 0xFFFF) ^ 0xFFFF);
    putLE(image, int(headerAt) + 0x1E, 2, sum & 0xFFFF);
    return image;
}

QList<ForeignFile> foreignFiles()
{
    const QByteArray filler = randomBytes(kSaveStateSize, 70);
    const auto starting = [&filler](const QByteArray &start) { return QByteArray(filler).replace(0, start.size(), start); };
    const auto at = [&filler](int offset, const QByteArray &bytes) { return QByteArray(filler).replace(offset, bytes.size(), bytes); };

    QList<ForeignFile> files{
        {"PNG", "shot.png", starting("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"), notAState("a PNG image")},
        {"JPEG", "shot.state", starting("\xff\xd8\xff\xe0\0\x10JFIF"), notAState("a JPEG image")},
        // Many cameras and encoders write the quantization table first, with no JFIF or Exif segment.
        {"JPEG starting with its quantization table", "photo.zs2", starting("\xff\xd8\xff\xdb\0\x84\0"),
         notAState("a JPEG image")},
        {"GIF", "slot.zs1", starting("GIF89a"), notAState("a GIF image")},
        {"WebP", "shot.zst", starting(QByteArray("RIFF\x24\x10\x04\0WEBPVP8 ", 16)), notAState("a WebP image")},
        {"WAV", "sound.000", starting(QByteArray("RIFF\x24\x10\x04\0WAVEfmt ", 16)), notAState("a WAV sound file")},
        {"AVI", "clip.state", starting(QByteArray("RIFF\x24\x10\x04\0AVI LIST", 16)), notAState("an AVI video")},
        {"Ogg", "music.ogg", starting(QByteArray("OggS\0\x02\0\0", 8)), notAState("an Ogg sound or video file")},
        {"FLAC", "music.flac", starting(QByteArray("fLaC\0\0\0\x22", 8)), notAState("a FLAC sound file")},
        {"MP3 with an ID3 tag", "music.mp3", starting(QByteArray("ID3\x04\0\0\0\0\x10\x0a", 10)), notAState("an MP3 sound file")},
        // Older encoders and players still write version 2.2 tags.
        {"MP3 with an ID3v2.2 tag", "music.zs1", starting(QByteArray("ID3\x02\0\0\0\0\x10\x0a", 10)), notAState("an MP3 sound file")},
        {"Matroska", "clip.mkv", starting("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01"), notAState("a Matroska or WebM video")},
        {"WebM", "clip.state1", starting("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\x82\x84webm"),
         notAState("a Matroska or WebM video")},
        {"MP4", "clip.mp4", starting(QByteArray("\0\0\0\x20" "ftypisom\0\0\x02\0", 16)), notAState("an MP4 or QuickTime video")},
        {"QuickTime", "clip.mov", starting(QByteArray("\0\0\0\x14" "ftypqt  ", 12)), notAState("an MP4 or QuickTime video")},
        {"ZIP", "saves.zip", starting(QByteArray("PK\x03\x04\x14\0\0\0\x08\0", 10) + QByteArray(16, '\0') + "readme.txt"),
         notAState("a ZIP archive")},
        {"RAR 4", "saves.rar", starting(QByteArray("Rar!\x1a\x07\0\xcf\x90\x73\0\0\x0d\0", 14)), notAState("a RAR archive")},
        {"RAR 5", "saves.zs3", starting(QByteArray("Rar!\x1a\x07\x01\0\x33\x92\xb5\xe5", 12)), notAState("a RAR archive")},
        {"7-Zip", "slot.state", starting("7z\xbc\xaf\x27\x1c\0\x04"), notAState("a 7-Zip archive")},
        {"Cabinet", "setup.cab", starting(QByteArray("MSCF\0\0\0\0\x2c\x10\x04\0", 12)), notAState("a Microsoft Cabinet archive")},
        {"tar", "saves.tar", at(257, QByteArray("ustar\0" "00", 8)), notAState("a tar archive")},
        {"xz", "slot.state.xz", starting(QByteArray("\xfd" "7zXZ\0\0\x04", 8)), notAState("an xz-compressed file")},
        {"bzip2", "slot.state.bz2", starting("BZh91AY&SY"), notAState("a bzip2-compressed file")},
        {"Zstandard named .zst", "x.zst", starting("\x28\xb5\x2f\xfd\x24\x10"), notAState("a Zstandard-compressed file")},
        {"LZ4", "slot.state.lz4", starting(QByteArray("\x04\x22\x4d\x18\x64\x40\xa7", 7)), notAState("an LZ4-compressed file")},
        // The legacy frame, as "lz4 -l" and the Linux kernel's images write it.
        {"LZ4, legacy frame", "slot.zst.lz4", starting(QByteArray("\x02\x21\x4c\x18\x00\x00\x40\x00", 8)), notAState("an LZ4-compressed file")},
        {"PDF", "manual.state", starting("%PDF-1.7\n"), notAState("a PDF document")},
        {"PDF 2.0", "manual.frz", starting("%PDF-2.0\n"), notAState("a PDF document")},
        {"SQLite", "library.db", starting(QByteArray("SQLite format 3\0\x10\0", 18)), notAState("an SQLite database")},
        {"ELF", "slot.zst", starting("\x7f" "ELF\x02\x01\x01"), notAState("a program (ELF)")},
        {"Windows program", "snes9x.exe", at(0x80, QByteArray("PE\0\0\x64\x86", 6)).replace(0, 2, "MZ").replace(0x3c, 4, QByteArray("\x80\0\0\0", 4)),
         notAState("a Windows program")},
        {"WebAssembly", "core.wasm", starting(QByteArray("\0asm\x01\0\0\0", 8)), notAState("a WebAssembly program")},
        {"ISO image", "disc.iso", at(32769, "CD001\x01"), notAState("an ISO disc image")},
        {"ares-like", "slot.bst", starting(QByteArray("BST1\x01v144.1", 11)), notYet("an ares save state")},
    };

    QByteArray bsz("PK\x03\x04\x0a\0\0\0\0\0", 10);
    bsz += QByteArray(20, '\0');
    bsz[26] = 16;
    bsz += "Quick/Slot 1.bst";
    files.append({"standalone bsnes archive", "Game.bsz", starting(bsz), notYet("a standalone bsnes save-state archive (.bsz)")});

    // Game images: a header at each place, with and without a copier's 512 bytes first.
    const QString image = notAState("a SNES game image");
    const QByteArray copier(512, '\0');
    files.append({"LoROM game image", "Game.sfc", gameImage(256 * 1024, 0x7FC0, 0x20, 71), image});
    files.append({"LoROM game image with a copier header", "Game.smc", copier + gameImage(256 * 1024, 0x7FC0, 0x30, 72), image});
    files.append({"HiROM game image", "Game.zs1", gameImage(512 * 1024, 0xFFC0, 0x21, 73), image});
    files.append({"HiROM game image with a copier header", "Game.SMC", copier + gameImage(512 * 1024, 0xFFC0, 0x31, 74), image});
    files.append({"ExHiROM game image", "Game.state", gameImage(0x410000, 0x40FFC0, 0x25, 75), image});
    files.append({"ExHiROM game image with a copier header", "Game.swc", copier + gameImage(0x410000, 0x40FFC0, 0x35, 76), image});
    // The enhancement chips' map modes keep the header where LoROM does.
    files.append({"S-DD1 game image", "Game.zs2", gameImage(256 * 1024, 0x7FC0, 0x32, 82), image});
    files.append({"SA-1 game image", "Game.zs3", gameImage(256 * 1024, 0x7FC0, 0x23, 83), image});
    // The smallest a ROM size byte can say: 5, 32 KiB.
    files.append({"32 KiB game image", "Game.state1", gameImage(32 * 1024, 0x7FC0, 0x20, 84), image});

    // Battery saves: no header of a save state, named as emulators name them.
    files.append({"battery save", "Game.srm", randomBytes(8192, 77), kBatterySave});
    files.append({"battery save named in capitals", "GAME.SRM", randomBytes(32768, 78), kBatterySave});
    files.append({"battery save named .sav", "Game.sav", randomBytes(8192, 79), kBatterySave});
    files.append({"numbered battery save", "Game.srm1", randomBytes(8192, 80), kBatterySave});
    files.append({"numbered battery save named .Sav2", "Game.Sav2", randomBytes(131072, 81), kBatterySave});

    // Text: the fields would be printable characters, which no state holds.
    const QString text = notAState("a text file");
    const QString notes = QStringLiteral("Thalorim, chapter 3: buy the Seed in the village, then save in slot 2.\r\n");
    const QString other = QStringLiteral("Сохранение перед боссом; セーブ 3 — «Thalorim» ✓\n");
    files.append({"text", "notes.txt", textOf(notes, 20000), text});
    files.append({"short text", "readme.zs1", notes.toUtf8(), text});
    files.append({"UTF-8 text in other scripts", "notes.state", textOf(other, 9000), text});
    files.append({"UTF-8 text with a byte-order mark", "notes.zst", "\xef\xbb\xbf" + textOf(other, 9000), text});
    // The first 8 KiB, all the check reads, end after the first byte of "С".
    files.append({"UTF-8 text whose first 8 KiB end inside a character", "notes.zs5",
                  textOf(notes, 8191).left(8191) + textOf(other, 2000), text});
    files.append({"UTF-16 text, little-endian", "notes.000", QByteArray("\xff\xfe") + utf16(other.repeated(100), true), text});
    files.append({"UTF-16 text, big-endian", "notes.001", QByteArray("\xfe\xff") + utf16(notes.repeated(100), false), text});
    return files;
}

} // namespace fixture
