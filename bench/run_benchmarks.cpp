// Measures loading and saving a save state against copying it, loading and
// saving each other format against the least work that format allows, and the
// editor's start-up time and peak memory against a bare Qt window, and prints
// the figures beside their goals. It reports; it never fails on a slow machine.
//
//   run_benchmarks [file runs, default 200] [start-up runs, default 15]

#include "fields/field_codec.h"
#include "fields/field_map.h"
#include "file/save_state_file.h"
#include "formats/file_magic.h"
#include "formats/nall_rle.h"
#include "formats/zlib_codec.h"
#include "tests/support/format_fixture.h"
#include "tests/support/save_state_fixture.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>

#include <zlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

// Handed to posix_spawn, so each started program inherits this process's environment, including
// the QT_QPA_PLATFORM that startUp sets.
extern char **environ;

namespace {

constexpr int kSaveStateSize = 272 * 1024;

// Sorts its own copy, so the caller's run order survives. An even count averages the two middle
// values: 1, 2, 3, 10 gives 2.5. The list must not be empty, which main ensures by raising every
// run count to at least 1.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Takes the value at index n * 9 / 10 of the sorted runs, without interpolation: 200 runs give
// index 180, 15 runs give 13, a single run gives itself. Here too the list must hold at least one
// value.
double percentile90(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 9 / 10)];
}

// For conditions that leave nothing to measure. Status 2 sets them apart from a missed goal, which
// is only printed and still ends with status 0.
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "benchmark cannot run: %s\n", what);
    std::exit(2);
}

// Seeded random bytes whose boxed fields hold values a save accepts, so that
// every save in the loop succeeds; code and flag bytes stay random.
QByteArray validSaveState()
{
    std::mt19937 gen(272);
    QByteArray bytes(kSaveStateSize, '\0');
    for (char &b : bytes)
        b = char(gen() & 0xFF);
    fields::FieldValues values = fields::fieldsFromBytes(bytes);
    for (std::size_t i = 0; i < fields::kFieldCount; ++i) {
        const fields::Field &f = fields::kFields[i];
        // Folds the random value into the field's range, then turns it into its stored form. With
        // min 1 and max 99, a raw 250 becomes 1 + 250 % 99 = 53. A field whose min is not below
        // its max keeps its random value.
        if (f.min < f.max)
            values[i] = fields::storedValue(f, f.min + qint64(values[i]) % (f.max - f.min + 1));
    }
    fields::putFields(bytes, values);
    return bytes;
}

void writeWhole(const QString &path, const QByteArray &bytes, bool sync)
{
    QFile file(path);
    // flush() belongs to the check because QFile buffers: without it a failed write could go
    // unnoticed here, and fdatasync below, which works on the raw descriptor, would sync only what
    // had already reached the kernel.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        fail("cannot write a file in the temporary folder");
    if (sync && ::fdatasync(file.handle()) != 0)
        fail("cannot sync a file in the temporary folder");
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read a file in the temporary folder");
    return file.readAll();
}

// Milliseconds of each of `runs` calls of `step`; `prepare` runs untimed before each.
std::vector<double> timeRuns(int runs, const std::function<void()> &step, const std::function<void()> &prepare = {})
{
    std::vector<double> ms;
    ms.reserve(std::size_t(runs));
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        timer.start();
        step();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return ms;
}

// Resident memory figures of this process from /proc/self/status, in KB; -1 if missing.
long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // The colon keeps a key from matching a longer one that begins with it. A line such as "VmRSS:
    // 5120 kB" is cut after the prefix, trimmed and split at the blank, giving 5120.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Sets the peak resident memory back to the current figure; false where the system cannot.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing 5 to clear_refs resets the peak resident size. flush() pushes the byte out
    // of QFile's buffer, so that a refusal by the kernel shows in the result.
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
}

struct Row {
    const char *what;
    std::vector<double> ms;
    long peakKb;  // how far the peak resident memory rose above the start; -1 unknown
};

Row measured(const char *what, int runs, const std::function<void()> &step, const std::function<void()> &prepare = {})
{
    // The order matters: reset the peak, read the starting size, run, then read the peak. Without
    // the reset VmHWM could still hold an earlier, higher peak, so the figure is then given as
    // unknown. Memory used by the prepare step counts too; only its time is left out.
    const bool reset = resetPeak();
    const long start = statusKb("VmRSS");
    std::vector<double> ms = timeRuns(runs, step, prepare);
    const long peak = statusKb("VmHWM");
    return {what, std::move(ms), reset && start >= 0 && peak >= 0 ? std::max(0L, peak - start) : -1};
}

void printRow(const Row &row, double copyMs, const char *verdict)
{
    const double m = median(row.ms);
    char peak[32] = "n/a";
    if (row.peakKb >= 0)
        std::snprintf(peak, sizeof peak, "%ld KB", row.peakKb);
    std::printf("   %-34s %7.3f ms %7.3f ms %9.2fx %10s   %s\n", row.what, m, percentile90(row.ms), m / copyMs, peak,
                verdict);
}

long diskUseKb(const QString &path)
{
    struct stat st {};
    // st_blocks counts 512-byte units, hence the halving to KB. It tells the space really
    // allocated, not the file's length, and so shows whether a sparse file has been filled.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? long(st.st_blocks / 2) : -1;
}

// The load and save rows of one file (of an archive, of the state given);
// saving alternates two value sets, so every save really changes it.
std::vector<Row> loadAndSave(const QString &path, int runs, const char *load, const char *save,
                             std::optional<file::StoredState> state = std::nullopt)
{
    const file::ReadResult first = file::readFields(path, state);
    if (!first.ok())
        fail(qPrintable(first.error));
    fields::FieldValues other = first.values;
    other[0] ^= 1;
    int saves = 0;
    return {
        measured(load, runs, [&] {
            if (!file::readFields(path, state).ok())
                fail("a load failed");
        }),
        measured(save, runs, [&] {
            file::SaveTarget target(path, state);
            if (!target.refusal().isEmpty() || !target.write(++saves % 2 ? other : first.values).isEmpty())
                fail("a save failed");
            // Packed anew, the state has another checksum to be known by.
            state = target.state();
        }),
    };
}

void printHeader(const char *goal)
{
    std::printf("   %-34s %10s %10s %10s %10s   %s\n", "", "median", "p90", "x copy", "peak mem", goal);
}

const char *verdict(const Row &row, double copyMs)
{
    // Both limits must hold. With a copy of 0.5 ms, a median of 1.4 ms is 2.8x and met; 1.6 ms is
    // 3.2x and missed, although it is under 2 ms.
    const double m = median(row.ms);
    return m < 2.0 && m / copyMs <= 3.0 ? "met" : "MISSED";
}

// libmagic's verdict on the first bytes a load gives it, for a file no
// format knows: a state with no header, text, and a program. The database
// is read and the library warmed by the untimed first call of each.
void magicVerdicts(int runs, double copyMs)
{
    QByteArray text;
    while (text.size() < formats::kMagicHeadLength)
        text += "Thalorim, chapter 3: buy the Seed in the village, then save in slot 2.\n";
    const QByteArray program = readWhole(QStringLiteral("/usr/bin/ls")).left(formats::kMagicHeadLength);
    const QByteArray state = validSaveState().left(formats::kMagicHeadLength);
    struct Input {
        const char *what;
        QByteArray head;
    };
    const Input inputs[] = {{"libmagic: headerless state", state}, {"libmagic: text", text.left(formats::kMagicHeadLength)},
                            {"libmagic: a program (ELF)", program}};
    std::printf("   libmagic's verdict on the first %d KiB, asked where no format knows the file\n",
                formats::kMagicHeadLength / 1024);
    for (const Input &input : inputs) {
        (void)formats::askMagic(input.head);
        const Row row = measured(input.what, runs, [&] { (void)formats::askMagic(input.head); });
        printRow(row, copyMs, median(row.ms) < 1.0 ? "met (< 1 ms)" : "MISSED (< 1 ms)");
    }
    std::printf("\n");
}

void fileAccess(int runs)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder");
    const QString state = dir.filePath(QStringLiteral("bench.zs1"));
    const QString copy = dir.filePath(QStringLiteral("copy.zs1"));
    writeWhole(state, validSaveState(), false);

    const std::vector<Row> rows = loadAndSave(state, runs, "load (readFields)", "save (writeFields)");
    const std::vector<Row> copies{
        measured("copy (QFile::copy)", runs, [&] {
                if (!QFile::copy(state, copy))
                    fail("a copy failed");
            },
            [&] { QFile::remove(copy); }),
        measured("copy (read + write)", runs, [&] { writeWhole(copy, readWhole(state), false); },
                 [&] { QFile::remove(copy); }),
        measured("copy (read + write + fdatasync)", runs, [&] { writeWhole(copy, readWhole(state), true); },
                 [&] { QFile::remove(copy); }),
    };

    const double copyMs = median(copies[0].ms);
    std::printf("1. Loading and saving a %d KB save state, %d runs each, in %s\n", kSaveStateSize / 1024, runs,
                qPrintable(QDir::toNativeSeparators(QDir::tempPath())));
    printHeader("goal: < 2 ms and <= 3 x copy");
    for (const Row &row : rows)
        printRow(row, copyMs, verdict(row, copyMs));
    for (const Row &row : copies)
        printRow(row, copyMs, "(yardstick)");
    std::printf("   x copy is against QFile::copy; peak mem is how far the peak resident memory rose during the\n"
                "   runs. A save reads and writes only the bytes the fields span, in place, and syncs them; the\n"
                "   plain read + write copy skips the sync, the last row adds it.\n\n");
    magicVerdicts(runs, copyMs);

    // The same in a sparse file far larger than memory: time and memory must not grow with the file.
    const QString huge = dir.filePath(QStringLiteral("huge.zs1"));
    {
        QFile file(huge);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(4) << 30))
            fail("cannot make a 4 GB sparse file in the temporary folder");
    }
    const long diskBefore = diskUseKb(huge);
    const std::vector<Row> hugeRows =
        loadAndSave(huge, runs, "load (readFields), 4 GB sparse", "save (writeFields), 4 GB sparse");
    const long diskAfter = diskUseKb(huge);
    printHeader("goal: as for 272 KB, and stays sparse");
    for (const Row &row : hugeRows)
        printRow(row, copyMs, verdict(row, copyMs));
    std::printf("   disk use of the 4 GB sparse file: %ld KB before, %ld KB after the saves   %s\n\n", diskBefore,
                diskAfter, diskAfter - diskBefore <= 16 ? "stays sparse" : "NOT SPARSE");
}

using fixture::le32Bytes;

// A windowBits of 15 gives a stream with zlib's header and checksum, -15 a bare deflate stream for
// gzip, which brings its own. deflateBound sizes the buffer for the worst case, so a single call
// with Z_FINISH can complete; the result is then cut to the bytes produced.
QByteArray zlibPacked(const QByteArray &data, int windowBits, int level = 6)
{
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        fail("deflate failed");
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// The size must be no smaller than the unpacked data, or inflate stops short of Z_STREAM_END and
// the bench ends. Bytes after the end of the stream are ignored, so callers may pass the rest of a
// gzip file with its 8-byte trailer still on.
QByteArray zlibUnpacked(const QByteArray &packed, int windowBits, int size)
{
    z_stream z{};
    inflateInit2(&z, windowBits);
    QByteArray out(size, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END)
        fail("inflate failed");
    inflateEnd(&z);
    return out;
}

// Where a gzip file's deflate data starts: after the 10-byte header and the file's name, if any.
int gzipDataAt(const QByteArray &file)
{
    // The value 8 in the flag byte says that a zero-terminated name follows the fixed header. A
    // name "ab" fills bytes 10 and 11 with its zero at 12, so the data starts at 13. No other
    // optional header field is looked for, so the file must not have one.
    return (quint8(file[3]) & 8) ? file.indexOf('\0', 10) + 1 : 10;
}

// The gzip file with its data packed anew, its header as it was.
QByteArray gzipRepacked(const QByteArray &file, const QByteArray &content)
{
    // A gzip file closes with the CRC-32 and the length of the uncompressed content, so both are
    // taken from the content and not from the packed bytes.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size()));
    return file.left(gzipDataAt(file)) + zlibPacked(content, -15) + le32Bytes(quint32(crc)) + le32Bytes(quint32(content.size()));
}

void syncedRename(const QByteArray &data, const QString &temp, const QString &path)
{
    // The new data is synced before the rename, so that the name does not come to stand for
    // contents still missing on disk; syncing the folder afterwards makes the rename itself last.
    // Both paths must be on one file system, as rename does not cross them.
    writeWhole(temp, data, true);
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        fail("a rename failed");
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir < 0 || ::fsync(dir) != 0)
        fail("cannot sync the temporary folder");
    ::close(dir);
}

void otherFormats(int runs)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder");
    // The tests' own states, in the emulators' layouts.
    struct Format {
        const char *name;
        fixture::StateImage image;
        qint64 run;  // in the file, for those saved in place; -1 for the rewritten ones
        // Mesen2's field list is walked to its end to find WRAM by its key: stored, it is read whole.
        bool walkedWhole;
    };
    const auto format = [](const char *name, const char *kind) {
        const fixture::StateImage image = fixture::buildState(QString::fromLatin1(kind), fixture::validWram(7));
        return Format{name, image, image.gzip || image.rzip || image.mesen2Packed ? -1 : image.wramInContent + fields::kRunStart,
                      qstrcmp(kind, "mesen2 stored") == 0};
    };
    const Format all[] = {
        format("Snes9x snapshot", "snes9x"),
        format("bsnes-mercury blob", "bsnes performance"),
        format("RetroArch, plain", "retroarch plain, snes9x"),
        format("RetroArch, RZIP", "retroarch rzip, snes9x"),
        format("Snes9x, gzip", "snes9x gzip"),
        format("Snes9x, gzip, a movie past 16 MiB", "snes9x gzip, recording a movie past 16 MiB"),
        format("Snes9x 1.63 (version 14)", "snes9x v14"),
        format("Snes9x 2005", "snes9x 2005"),
        format("bsnes v115", "bsnes v115"),
        format("ares v126", "ares 125 (v126)"),
        format("ares v148, 32 KiB cartridge RAM", "ares v146, accurate video processor, 32 KiB cartridge RAM"),
        format("RetroArch, RZIP, Snes9x 1.63", "retroarch rzip, snes9x v14"),
        format("Mesen2", "mesen2"),
        format("Mesen2, fields stored", "mesen2 stored"),
    };
    std::printf("2. Loading and saving each other format, %d runs each; goal: <= 1.20 x the least work\n", runs);
    std::printf("   %-34s %10s %10s %10s   %s\n", "", "median", "least", "x least", "");
    for (const Format &format : all) {
        const QByteArray &packedFile = format.image.file;
        const qint64 contentSize = format.image.content.size();
        const QString path = dir.filePath(QStringLiteral("bench.state"));
        const QString temp = dir.filePath(QStringLiteral(".temp"));
        writeWhole(path, packedFile, false);
        const QByteArray name = QFile::encodeName(path);
        std::function<void()> leastLoad, leastSave;
        char run[fields::kRunLength];
        QByteArray unpacked;
        if (format.run >= 0) {
            // The run's read; its write and sync.
            leastLoad = [&] {
                const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
                if (fd < 0 || ::pread(fd, run, sizeof run, off_t(format.run)) != fields::kRunLength || ::close(fd) != 0)
                    fail("a read failed");
            };
            leastSave = [&] {
                const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
                if (fd < 0 || ::pwrite(fd, run, sizeof run, off_t(format.run)) != fields::kRunLength || ::fdatasync(fd) != 0
                    || ::close(fd) != 0)
                    fail("a write failed");
            };
            if (format.walkedWhole)
                leastLoad = [&] { unpacked = readWhole(path); };
        } else if (packedFile.startsWith("#RZIP")) {
            // Inflating the one chunk; inflating and deflating it, then the new file written, synced and renamed.
            const int packedLength = int(quint8(packedFile[20]) | quint8(packedFile[21]) << 8 | quint8(packedFile[22]) << 16);
            const QByteArray packed = packedFile.mid(24, packedLength);
            leastLoad = [&, packed] { unpacked = zlibUnpacked(readWhole(path).mid(24, packed.size()), 15, 131072); };
            leastSave = [&, packed] {
                QByteArray file = readWhole(path);
                const QByteArray chunk = zlibPacked(zlibUnpacked(file.mid(24, packed.size()), 15, 131072), 15);
                file.replace(20, 4 + packed.size(), le32Bytes(quint32(chunk.size())) + chunk);
                syncedRename(file, temp, path);
            };
        } else if (format.image.mesen2Packed) {
            // Inflating the fields; inflating them and deflating them at Mesen2's level 1, then the new file
            // written, synced and renamed.
            const int sizesAt = int(fixture::mesen2FlagAt(packedFile)) + 1;
            const int fieldsSize = int(fixture::getLE(packedFile, sizesAt, 4));
            leastLoad = [&, sizesAt, fieldsSize] { unpacked = zlibUnpacked(readWhole(path).mid(sizesAt + 8), 15, fieldsSize); };
            leastSave = [&, sizesAt, fieldsSize] {
                const QByteArray file = readWhole(path);
                const QByteArray packed = zlibPacked(zlibUnpacked(file.mid(sizesAt + 8), 15, fieldsSize), 15, 1);
                syncedRename(file.left(sizesAt) + le32Bytes(quint32(fieldsSize)) + le32Bytes(quint32(packed.size())) + packed,
                             temp, path);
            };
        } else {
            // Inflating and deflating the stream, with the sync and the rename.
            leastLoad = [&] {
                const QByteArray file = readWhole(path);
                unpacked = zlibUnpacked(file.mid(gzipDataAt(file)), -15, int(contentSize));
            };
            leastSave = [&] {
                const QByteArray file = readWhole(path);
                syncedRename(gzipRepacked(file, zlibUnpacked(file.mid(gzipDataAt(file)), -15, int(contentSize))), temp, path);
            };
        }
        const std::vector<Row> rows = loadAndSave(path, runs, "load", "save");
        writeWhole(path, packedFile, false);
        const double least[] = {median(timeRuns(runs, leastLoad)), median(timeRuns(runs, leastSave))};
        std::printf("   %s, %d KB\n", format.name, int(packedFile.size() / 1024));
        for (int i = 0; i < 2; ++i) {
            const double m = median(rows[std::size_t(i)].ms);
            std::printf("   %-34s %7.3f ms %7.3f ms %9.2fx   %s\n", i == 0 ? "  load" : "  save", m, least[i], m / least[i],
                        m / least[i] <= 1.20 ? "met" : "MISSED");
        }
    }
    std::printf("   least work: uncompressed, opening the file and reading the run (Mesen2 with its fields stored: reading\n"
                "   it whole, as its field list is walked to the end), or writing and syncing it; RZIP,\n"
                "   inflating the one chunk, and for a save deflating it again and writing, syncing and renaming the\n"
                "   new file; gzip, the same with the whole stream; Mesen2, the same with its one stream of fields,\n"
                "   deflated at its level 1.\n\n");
}

// Standalone bsnes's archive of nine quick slots, the middle one chosen,
// against the least work: reading the archive whole and unpacking the state;
// for a save, that, packing it again, and writing, syncing and renaming the
// new file. The states are the tests' own: seeded bytes, the worst case for
// bsnes's run-length packing.
void bsnesArchive(int runs)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder");
    QList<fixture::ZipEntry> quickSlots;
    for (int i = 0; i < 9; ++i) {
        quickSlots.append({QStringLiteral("Quick/Slot %1.bst").arg(i + 1).toLatin1(),
                      fixture::bsnesPacked(fixture::bsnesStandaloneState(fixture::validWram(quint32(70 + i)))),
                      fixture::dosStamp(i)});
    }
    const QByteArray archive = fixture::bsnesArchive(quickSlots);
    const QString path = dir.filePath(QStringLiteral("Game.bsz"));
    const QString temp = dir.filePath(QStringLiteral(".temp"));
    writeWhole(path, archive, false);
    std::optional<file::StoredState> state;
    for (const file::StoredState &s : file::readFields(path).choices) {
        if (s.name == QLatin1String("Quick slot 5"))
            state = s;
    }
    if (!state)
        fail("the archive lists no quick slot 5");

    // Where slot 5's packed state lies, past the four before it and its own local record.
    qint64 at = 0;
    for (int i = 0; i < 4; ++i)
        at += 30 + quickSlots[i].name.size() + quickSlots[i].data.size();
    at += 30 + quickSlots[4].name.size() + 12;
    const qint64 packedLength = fixture::getLE(quickSlots[4].data, 4, 4);
    QByteArray unpacked;
    const auto unpack = [&](const QByteArray &file) {
        qint64 consumed = 0;
        if (formats::rleUnpack(file.constData() + at, packedLength, 1, formats::kMaxUnpackedSize, unpacked, consumed)
            != formats::RleUnpacked::Whole)
            fail("the bench's own unpacking failed");
    };
    const auto leastLoad = [&] { unpack(readWhole(path)); };
    const auto leastSave = [&] {
        QByteArray file = readWhole(path);
        unpack(file);
        const QByteArray packed = formats::rlePack(unpacked, 1);
        syncedRename(file.replace(int(at), int(packedLength), packed), temp, path);
    };

    const std::vector<Row> rows = loadAndSave(path, runs, "load", "save", state);
    writeWhole(path, archive, false);
    const double least[] = {median(timeRuns(runs, leastLoad)), median(timeRuns(runs, leastSave))};
    std::printf("\n5. Standalone bsnes's archive of nine quick slots, %d KB, the middle one chosen, %d runs each;\n"
                "   goal: <= 1.20 x the least work\n", int(archive.size() / 1024), runs);
    std::printf("   %-34s %10s %10s %10s\n", "", "median", "least", "x least");
    for (int i = 0; i < 2; ++i) {
        const double m = median(rows[std::size_t(i)].ms);
        std::printf("   %-34s %7.3f ms %7.3f ms %9.2fx   %s\n", i == 0 ? "  load" : "  save", m, least[i], m / least[i],
                    m / least[i] <= 1.20 ? "met" : "MISSED");
    }
    std::printf("   least work: reading the archive whole and unpacking the state; for a save, that, packing it\n"
                "   again, and writing, syncing and renaming the new file. The states are seeded bytes, the worst\n"
                "   case for bsnes's run-length packing.\n\n");
}

struct StartUp {
    double shownMs;   // from spawning the process to its first painted frame
    double exitMs;    // from spawning to the end of the process
    double maxRssKb;  // peak resident memory of the process
};

// The monotonic clock is common to all processes, so a reading taken here can be subtracted from
// one that a started program prints. A double holds whole nanoseconds exactly up to 2^53, about
// 104 days, and the rounding beyond that is far below the milliseconds reported.
double nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// With `quiet`, the program's warnings are dropped: the untimed first run has shown them.
StartUp startOnce(const std::string &program, bool quiet = true)
{
    int out[2];
    if (::pipe(out) != 0)
        fail("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
    // Read before posix_spawn, so that creating the process and loading its libraries count
    // towards the start-up time.
    const double start = nowNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
        fail("cannot start a start-up program");
    // This process must close its own write end as well: while it stayed open, the read loop below
    // would go on waiting after the child had ended.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    std::string printed;
    char buffer[64];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, std::size_t(n));
    ::close(out[0]);

    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, whereas getrusage with RUSAGE_CHILDREN would mix in
    // the programs run before it. Linux reports ru_maxrss in KB.
    if (::wait4(pid, &status, 0, &usage) != pid)
        fail("lost a start-up program");
    const double end = nowNs();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || printed.empty())
        fail("a start-up program did not show its window and exit cleanly");
    // The child printed its clock in nanoseconds: a start of 5000000000 and a printed 5120000000
    // give 120 ms shown.
    return {(std::strtod(printed.c_str(), nullptr) - start) / 1e6, (end - start) / 1e6, double(usage.ru_maxrss)};
}

void startUp(int runs)
{
    // The bench, not the editor, picks the platform: no display is needed.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Both paths are macros fixed by the build. A QT_QPA_PLATFORM already in the environment wins,
    // because the setenv above is told not to overwrite.
    const std::string editor = THALORIM_BENCH_EDITOR_WINDOW;
    const std::string bare = THALORIM_BENCH_BARE_WINDOW;
    startOnce(editor, false);  // untimed: loads the libraries and fonts into the page cache
    startOnce(bare, false);

    std::vector<double> editorShown, bareShown, editorExit, bareExit, editorRss, bareRss;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so that a slow moment of the machine hits both alike.
        const StartUp e = startOnce(editor);
        const StartUp b = startOnce(bare);
        editorShown.push_back(e.shownMs);
        bareShown.push_back(b.shownMs);
        editorExit.push_back(e.exitMs);
        bareExit.push_back(b.exitMs);
        editorRss.push_back(e.maxRssKb);
        bareRss.push_back(b.maxRssKb);
    }

    // Divides the two medians and not run by run: 132 ms for the editor against 120 ms for the
    // bare window is 1.10x and meets the goal.
    const double shownRatio = median(editorShown) / median(bareShown);
    std::printf("3. Start-up to the main window shown, %d fresh processes each, QT_QPA_PLATFORM=%s\n", runs,
                std::getenv("QT_QPA_PLATFORM"));
    std::printf("   %-34s %10s %10s %12s\n", "", "median", "p90", "to exit");
    std::printf("   %-34s %7.1f ms %7.1f ms %9.1f ms\n", "editor (frmThalorim)", median(editorShown),
                percentile90(editorShown), median(editorExit));
    std::printf("   %-34s %7.1f ms %7.1f ms %9.1f ms\n", "bare QMainWindow with a menu bar", median(bareShown),
                percentile90(bareShown), median(bareExit));
    std::printf("   %-34s %9.2fx %24s   goal: <= 1.20 x   %s\n\n", "editor / bare", shownRatio, "",
                shownRatio <= 1.20 ? "met" : "MISSED");

    const double rssRatio = median(editorRss) / median(bareRss);
    std::printf("4. Peak memory (max RSS) of the same processes\n");
    std::printf("   %-34s %7.1f MB\n", "editor (frmThalorim)", median(editorRss) / 1024);
    std::printf("   %-34s %7.1f MB\n", "bare QMainWindow with a menu bar", median(bareRss) / 1024);
    std::printf("   %-34s %9.2fx   goal: <= 1.15 x   %s\n", "editor / bare", rssRatio,
                rssRatio <= 1.15 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char *argv[])
{
    // Line by line, so the figures stay in order with the start-up programs' own messages.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int fileRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int startRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    std::printf("Thalorim editor benchmarks (Qt %s, %s build)\n\n", qVersion(), THALORIM_BENCH_BUILD_TYPE);
    fileAccess(fileRuns);
    otherFormats(std::max(1, fileRuns / 4));
    startUp(startRuns);
    bsnesArchive(std::max(1, fileRuns / 4));
    return 0;
}
