/*
 * Builds, in memory, a table of files that are no save state, each row paired with the words
 * expected in its refusal. foreignFiles makes one block of seeded bytes the size of a save state
 * and writes a kind's signature over a copy of it, so that such a row differs from noise in a few
 * bytes alone. Game images come from gameImage, with a header and a matching checksum; battery
 * saves are seeded bytes told by their names; texts are repeated or re-encoded from short lines.
 * Some expected messages quote bytes of the seeded block, so its seed and size belong to the
 * expectations.
 */
#include "tests/support/foreign_fixture.h"

#include "tests/support/save_state_fixture.h"

#include <QString>

namespace fixture {

namespace {

QString notAState(const char *what) { return QStringLiteral("it is %1, not a save state").arg(QLatin1String(what)); }

const QString kBatterySave = QStringLiteral("it looks like a battery save (the game's own save slots), not a save "
                                            "state; the editor edits save states");

// `text` repeated to at least `size` bytes of UTF-8.
QByteArray textOf(const QString &text, int size)
{
    // Whole copies are appended, so the result may run past `size` but never ends inside a
    // character: the 72-byte line below asked for at 20000 bytes gives 278 copies, 20016 bytes. An
    // empty `text` would never end the loop.
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += text.toUtf8();
    return bytes;
}

// Writes the code units alone, with no byte-order mark; callers put the mark in front. U+0421
// becomes 21 04 in little-endian order and 04 21 in big-endian.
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

// A tar archive's first header, whose checksum libmagic checks: the sum of
// its 512 bytes, the checksum's own 8 taken as spaces, in octal.
QByteArray tarHeader(QByteArray file)
{
    // `file` is a copy, so the caller's bytes keep their start. The header begins as zeros because
    // each field that isn't filled in counts as zero in the checksum.
    QByteArray header(512, '\0');
    header.replace(0, 9, "notes.txt");
    // The length of 8 takes in the literal's closing zero byte, which ends the field. The size
    // field after it does the same with 11 octal digits and a zero.
    header.replace(100, 8, QByteArray("0000644", 8));
    header.replace(124, 12, QByteArray("00000000012", 12));
    header[156] = '0';
    // The literal is in two parts because "\000" in one would be read as a single octal escape,
    // and the two digits would be lost.
    header.replace(257, 8, QByteArray("ustar\0" "00", 8));
    // The spaces have to be in place before the sum is taken, and the sum has to be taken after
    // every other field is written.
    header.replace(148, 8, QByteArray(8, ' '));
    int sum = 0;
    for (const char c : header)
        sum += quint8(c);
    // Six octal digits, a zero byte and a space fill the 8 bytes. The sum always fits: 512 bytes
    // of 255 would give 130560, which is 377000 in octal.
    header.replace(148, 8, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
    return file.replace(0, 512, header);
}

} // namespace

// The header takes 0x40 bytes from `headerAt`, which must all lie inside `size`. A 32 KiB image
// with its header at 0x7FC0 just holds it, ending at 0x8000.
QByteArray gameImage(qint64 size, qint64 headerAt, quint8 mapMode, quint32 seed)
{
    QByteArray image = randomBytes(int(size), seed);
    // The title is exactly 21 (0x15) bytes, so the fields written at 0x15 follow it directly. A
    // title of another length would leave seeded bytes between them or be partly overwritten.
    const QByteArray title = QByteArrayLiteral("THALORIM CRAFTED ROM ");
    image.replace(int(headerAt), title.size(), title);
    int romSize = 5;  // 32 KiB << (n - 5)
    // Rounds up to the next power of two: 256 KiB gives 8, and 0x410000 bytes, just over 4 MiB,
    // gives 13, where the loop also stops.
    while ((qint64(1024) << romSize) < size && romSize < 13)
        ++romSize;
    // Seven bytes, filling 0x15 to 0x1B, right up to the complement at 0x1C.
    const char fields[] = {char(mapMode), 0x02, char(romSize), 0x03, 0x01, 0x00, 0x00};
    image.replace(int(headerAt) + 0x15, int(sizeof fields), QByteArray(fields, int(sizeof fields)));
    putLE(image, int(headerAt) + 0x3C, 2, 0x8000);  // the reset vector, into ROM
    // With complement 0xFFFF and checksum 0 in place, the four bytes add up to
    // what any valid pair adds up to, so the sum taken now is the checksum.
    putLE(image, int(headerAt) + 0x1C, 2, 0xFFFF);
    putLE(image, int(headerAt) + 0x1E, 2, 0);
    // The sum can't overflow 32 bits at the sizes used here: 0x410000 bytes of 255 come to about
    // 1.09 thousand million. The cast to quint8 matters where char is signed, as bytes from 0x80
    // up would be subtracted.
    quint32 sum = 0;
    for (const char c : image)
        sum += quint8(c);
    // For a sum ending in 0x1234 the complement is 0xEDCB. Each byte and its inverse add up to
    // 0xFF, so the four bytes make 0x1FE, the same as the FF FF 00 00 they replace.
    putLE(image, int(headerAt) + 0x1C, 2, (sum & 0xFFFF) ^ 0xFFFF);
    putLE(image, int(headerAt) + 0x1E, 2, sum & 0xFFFF);
    return image;
}

QList<ForeignFile> foreignFiles()
{
    // The ELF and Windows program rows expect values such as 0x54e1 and 0x774b that their
    // signatures don't write: libmagic reads them out of this block. Another seed, or a signature
    // of another length, can change those messages.
    const QByteArray filler = randomBytes(kSaveStateSize, 70);
    // Copies the block first, because replace works in place and each row needs it unspoilt. As
    // many bytes are overwritten as are put in, so the size stays the same.
    const auto starting = [&filler](const QByteArray &start) { return QByteArray(filler).replace(0, start.size(), start); };
    const auto at = [&filler](int offset, const QByteArray &bytes) { return QByteArray(filler).replace(offset, bytes.size(), bytes); };

    // Several literals are split, as in "\x7f" "ELF", because a hex escape takes in every hex
    // digit that follows: unsplit, the E would become part of the escape.
    QList<ForeignFile> files{
        {"PNG", "shot.png", starting(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29)), notAState("PNG image data")},
        {"JPEG", "shot.state", starting("\xff\xd8\xff\xe0\0\x10JFIF"), notAState("JPEG image data")},
        // Many cameras and encoders write the quantization table first, with no JFIF or Exif segment.
        {"JPEG starting with its quantization table", "photo.zs2", starting("\xff\xd8\xff\xdb\0\x84\0"),
         notAState("JPEG image data")},
        {"GIF", "slot.zs1", starting("GIF89a"), notAState("GIF image data")},
        {"WebP", "shot.zst", starting(QByteArray("RIFF\x24\x10\x04\0WEBPVP8 ", 16)), notAState("a Web/P image")},
        {"WAV", "sound.000", starting(QByteArray("RIFF\x24\x10\x04\0WAVEfmt ", 16)), notAState("WAVE audio")},
        {"AVI", "clip.state", starting(QByteArray("RIFF\x24\x10\x04\0AVI LIST", 16)), notAState("an AVI")},
        {"Ogg", "music.ogg", starting(QByteArray("OggS\0\x02\0\0", 8)), notAState("Ogg data")},
        {"FLAC", "music.flac", starting(QByteArray("fLaC\0\0\0\x22", 8)), notAState("FLAC audio bitstream data")},
        {"MP3 with an ID3 tag", "music.mp3", starting(QByteArray("ID3\x04\0\0\0\0\x10\x0a", 10)), notAState("an Audio file with ID3 version 2.4.0")},
        // Older encoders and players still write version 2.2 tags.
        {"MP3 with an ID3v2.2 tag", "music.zs1", starting(QByteArray("ID3\x02\0\0\0\0\x10\x0a", 10)), notAState("an Audio file with ID3 version 2.2.0")},
        {"Matroska", "clip.mkv", starting("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01"), notAState("an EBML file")},
        {"WebM", "clip.state1", starting("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\x82\x84webm"),
         notAState("a WebM")},
        {"MP4", "clip.mp4", starting(QByteArray("\0\0\0\x20" "ftypisom\0\0\x02\0", 16)), notAState("an MP4 Base Media v1 [ISO 14496-12:2003]")},
        {"QuickTime", "clip.mov", starting(QByteArray("\0\0\0\x14" "ftypqt  ", 12)), notAState("an Apple QuickTime movie")},
        {"ZIP", "saves.zip", starting(QByteArray("PK\x03\x04\x14\0\0\0\x08\0", 10) + QByteArray(16, '\0') + "readme.txt"),
         notAState("Zip archive data")},
        {"RAR 4", "saves.rar", starting(QByteArray("Rar!\x1a\x07\0\xcf\x90\x73\0\0\x0d\0", 14)), notAState("RAR archive data")},
        {"RAR 5", "saves.zs3", starting(QByteArray("Rar!\x1a\x07\x01\0\x33\x92\xb5\xe5", 12)), notAState("RAR archive data")},
        {"7-Zip", "slot.state", starting("7z\xbc\xaf\x27\x1c\0\x04"), notAState("7-zip archive data")},
        {"Cabinet", "setup.cab", starting(QByteArray("MSCF\0\0\0\0\x2c\x10\x04\0", 12)), notAState("Microsoft Cabinet archive data")},
        {"tar", "saves.tar", tarHeader(filler), notAState("a POSIX tar archive")},
        {"xz", "slot.state.xz", starting(QByteArray("\xfd" "7zXZ\0\0\x04", 8)), notAState("XZ compressed data")},
        {"bzip2", "slot.state.bz2", starting("BZh91AY&SY"), notAState("bzip2 compressed data")},
        {"Zstandard named .zst", "x.zst", starting("\x28\xb5\x2f\xfd\x24\x10"), notAState("Zstandard compressed data (v0.8+)")},
        {"LZ4", "slot.state.lz4", starting(QByteArray("\x04\x22\x4d\x18\x64\x40\xa7", 7)), notAState("LZ4 compressed data (v1.4+)")},
        // The legacy frame, as "lz4 -l" and the Linux kernel's images write it.
        {"LZ4, legacy frame", "slot.zst.lz4", starting(QByteArray("\x02\x21\x4c\x18\x00\x00\x40\x00", 8)), notAState("LZ4 compressed data (v0.1-v0.9)")},
        {"PDF", "manual.state", starting("%PDF-1.7\n"), notAState("a PDF document")},
        {"PDF 2.0", "manual.frz", starting("%PDF-2.0\n"), notAState("a PDF document")},
        {"SQLite", "library.db", starting(QByteArray("SQLite format 3\0\x10\0", 18)), notAState("an SQLite 3.x database")},
        {"ELF", "slot.zst", starting("\x7f" "ELF\x02\x01\x01"), notAState("an ELF 64-bit LSB *unknown arch 0x54e1*")},
        {"Windows program", "snes9x.exe", at(0x80, QByteArray("PE\0\0\x64\x86", 6)).replace(0, 2, "MZ").replace(0x3c, 4, QByteArray("\x80\0\0\0", 4)),
         notAState("a PE Unknown PE signature 0x774b (Unknown subsystem 0xffffea65) x86-64 (stripped to external PDB)")},
        {"WebAssembly", "core.wasm", starting(QByteArray("\0asm\x01\0\0\0", 8)), notAState("a WebAssembly (wasm) binary module version 0x1 (MVP)")},
        {"ISO image", "disc.iso", at(32769, "CD001\x01"), notAState("ISO 9660 CD-ROM filesystem data")},
        // ares gives each system's states versions of their own: the Super Famicom's never had v145.
        {"ares state of another system", "Game.bs1", starting(QByteArray("BST1\x01v145", 9) + QByteArray(12, '\0')),
         QStringLiteral("it is an ares save state of another system")},
    };

    // Game images: a header at each place, with and without a copier's 512 bytes first.
    const QString image = notAState("a SNES game image");
    const QByteArray copier(512, '\0');
    files.append({"LoROM game image", "Game.sfc", gameImage(256 * 1024, 0x7FC0, 0x20, 71), image});
    // The checksum is taken before the 512 bytes go in front, and the internal header moves with
    // the image: 0x7FC0 becomes 0x81C0 in the file. The rows with a copier header also use the map
    // modes with bit 0x10 set, 0x30, 0x31 and 0x35.
    files.append({"LoROM game image with a copier header", "Game.smc", copier + gameImage(256 * 1024, 0x7FC0, 0x30, 72), image});
    files.append({"HiROM game image", "Game.zs1", gameImage(512 * 1024, 0xFFC0, 0x21, 73), image});
    files.append({"HiROM game image with a copier header", "Game.SMC", copier + gameImage(512 * 1024, 0xFFC0, 0x31, 74), image});
    // 0x410000 bytes is the smallest image that can hold this header, since 0x40FFC0 + 0x40 is the
    // end of the file.
    files.append({"ExHiROM game image", "Game.state", gameImage(0x410000, 0x40FFC0, 0x25, 75), image});
    files.append({"ExHiROM game image with a copier header", "Game.swc", copier + gameImage(0x410000, 0x40FFC0, 0x35, 76), image});
    // The enhancement chips' map modes keep the header where LoROM does.
    files.append({"S-DD1 game image", "Game.zs2", gameImage(256 * 1024, 0x7FC0, 0x32, 82), image});
    files.append({"SA-1 game image", "Game.zs3", gameImage(256 * 1024, 0x7FC0, 0x23, 83), image});
    // The smallest a ROM size byte can say: 5, 32 KiB.
    files.append({"32 KiB game image", "Game.state1", gameImage(32 * 1024, 0x7FC0, 0x20, 84), image});

    // Kinds a Debian machine may not carry, named by libmagic: ROM patches
    // players keep beside their games and saves, other consoles' game
    // images, a SNES sound file, Windows documents and shortcuts, photos in
    // an MP4-like container (named as pictures, not as a video), and other
    // pictures, a tune, a Java class and a bare zlib stream.
    const QByteArray gameBoyLogo = QByteArray::fromHex("ceed6666cc0d000b03730083000c000d0008111f8889000edccc6ee6dddd"
                                                       "d999bbbb67636e0eecccdddc999fbbb9333e");
    // These rows lie over the same seeded block. The IPS row is a complete small patch: the offset
    // 0x001000, the length 4, the four bytes "abcd" and the end mark. The Game Boy row goes
    // through `at`, as its 48-byte logo lies at 0x104 and the bytes before it stay random.
    const QList<ForeignFile> named{
        {"IPS patch", "Game.ips", starting(QByteArray("PATCH\0\0\x10\0\x04" "abcdEOF", 17)), notAState("an IPS patch file")},
        {"BPS patch", "Game.bps", starting("BPS1\x80\x80\x80"), notAState("a BPS patch file")},
        {"UPS patch", "Game.ups", starting("UPS1\x80\x80"), notAState("a UPS patch file")},
        {"NES game image", "Game.nes", starting(QByteArray("NES\x1a\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16)),
         notAState("a NES ROM image (iNES)")},
        {"Game Boy game image", "Game.gb", at(0x104, gameBoyLogo), notAState("a Game Boy ROM image")},
        {"SPC sound file", "Music.spc", starting("SNES-SPC700 Sound File Data v0.30\x1a\x1a"), notAState("a SNES SPC700 sound file")},
        {"OLE2 document", "Notes.doc",
         starting(QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + QByteArray(16, '\0') + QByteArray("\x3e\0\x03\0\xfe\xff\x09\0\x06\0", 10)),
         notAState("a Composite Document File V2 Document")},
        {"Windows shortcut", "Game.lnk",
         starting(QByteArray("L\0\0\0\x01\x14\x02\0\0\0\0\0\xc0\0\0\0\0\0\0\x46\x9b\0\x08\0\x20\0\0\0", 28)),
         notAState("an MS Windows shortcut")},
        {"AVIF photo", "shot.avif", starting(QByteArray("\0\0\0\x1c" "ftypavif\0\0\0\0avifmif1miaf", 28)), notAState("an AVIF Image")},
        {"HEIC photo", "shot.heic", starting(QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24)),
         notAState("a HEIF Image HEVC Main or Main Still Picture Profile")},
        {"TIFF picture", "scan.tif", starting(QByteArray("II*\0\x08\0\0\0", 8)), notAState("TIFF image data")},
        {"Photoshop image", "cover.psd",
         starting(QByteArray("8BPS\0\x01\0\0\0\0\0\0\0\x03\0\0\0\x10\0\0\0\x10\0\x08\0\x03", 26)),
         notAState("an Adobe Photoshop Image")},
        {"JPEG XL photo", "shot.jxl", starting("\xff\x0a"), notAState("a JPEG XL codestream")},
        {"MIDI tune", "theme.mid", starting(QByteArray("MThd\0\0\0\x06\0\x01\0\x02\x01\xe0", 14)),
         notAState("Standard MIDI data (format 1)")},
        {"Java class", "Main.class", starting(QByteArray("\xca\xfe\xba\xbe\0\0\0\x34", 8)), notAState("compiled Java class data")},
        {"raw zlib stream", "slot.z", starting("\x78\x9c"), notAState("zlib compressed data")},
    };
    files += named;

    // Battery saves: no header of a save state, named as emulators name them.
    files.append({"battery save", "Game.srm", randomBytes(8192, 77), kBatterySave});
    // The bytes say nothing here, so the name has to, and it must be matched whatever its case.
    files.append({"battery save named in capitals", "GAME.SRM", randomBytes(32768, 78), kBatterySave});
    files.append({"battery save named .sav", "Game.sav", randomBytes(8192, 79), kBatterySave});
    // A digit may follow the extension, so comparing with ".srm" or ".sav" alone would miss this
    // row and the next.
    files.append({"numbered battery save", "Game.srm1", randomBytes(8192, 80), kBatterySave});
    files.append({"numbered battery save named .Sav2", "Game.Sav2", randomBytes(131072, 81), kBatterySave});

    // Text: the fields would be printable characters, which no state holds.
    const QString text = notAState("a text file");
    const QString notes = QStringLiteral("Thalorim, chapter 3: buy the Seed in the village, then save in slot 2.\r\n");
    // Mixes characters of one, two and three bytes in UTF-8, so a cut at a fixed length can fall
    // inside one.
    const QString other = QStringLiteral("Сохранение перед боссом; セーブ 3 — «Thalorim» ✓\n");
    files.append({"text", "notes.txt", textOf(notes, 20000), text});
    // A single 72-byte line, the shortest file in the table.
    files.append({"short text", "readme.zs1", notes.toUtf8(), text});
    files.append({"UTF-8 text in other scripts", "notes.state", textOf(other, 9000), text});
    files.append({"UTF-8 text with a byte-order mark", "notes.zst", "\xef\xbb\xbf" + textOf(other, 9000), text});
    // The first 64 KiB, all libmagic is given, end after the first byte of "С".
    files.append({"UTF-8 text whose first 64 KiB end inside a character", "notes.zs5",
                  textOf(notes, 65535).left(65535) + textOf(other, 2000), text});
    files.append({"UTF-16 text, little-endian", "notes.000", QByteArray("\xff\xfe") + utf16(other.repeated(100), true), text});
    // The line is pure ASCII, so each character is a zero byte followed by its code: "T" is 00 54.
    // A check that takes any zero byte for binary data would fail here.
    files.append({"UTF-16 text, big-endian", "notes.001", QByteArray("\xfe\xff") + utf16(notes.repeated(100), false), text});
    const QString accents = QStringLiteral("Caf\u00e9 cr\u00e8me: sauvegarde avant le ch\u00e2teau, \u00e9tape 3.\n");
    // Each accented letter is a single byte, such as E9 before a space, which isn't valid UTF-8.
    // The text can be known only as an 8-bit encoding.
    files.append({"ISO-8859-1 text", "notes.002", accents.repeated(100).toLatin1(), text});
    // In this code page the accents lie between 0x80 and 0x9F, which ISO-8859-1 keeps for control
    // codes, so the row needs a wider idea of text than the one above.
    files.append({"extended-ASCII text (code page 850)", "notes.003",
                  QByteArray("Caf\x82 cr\x8ame: sauvegarde avant le ch\x83teau.\r\n").repeated(100), text});
    return files;
}

} // namespace fixture
