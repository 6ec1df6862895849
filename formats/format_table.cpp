#include "formats/format_table.h"

#include "formats/ares_state.h"
#include "formats/bsnes_blob.h"
#include "formats/bsnes_state.h"
#include "formats/mesen2_state.h"
#include "formats/retroarch_state.h"
#include "formats/snes9x2005_state.h"
#include "formats/snes9x_snapshot.h"

#include <QStringList>

#include <algorithm>

namespace formats {

namespace {

// Headers first; Snes9x 2005 has none, so only its size, tried last, tells it.
const CoreFormat *const kCoreFormats[] = {
    &kSnes9xSnapshot,
    &kBsnesMercuryBlob,
    &kBsnesState,
    &kSnes9x2005State,
    nullptr,
};

// ares and both bsnes start with "BST1": ares before bsnes v115, whose size
// stands where ares keeps a flag and its version.
const CoreFormat *const kFileFormats[] = {
    &kRetroArchState,
    &kSnes9xSnapshot,
    &kAresState,
    &kBsnesMercuryBlob,
    &kBsnesState,
    &kMesen2State,
    &kSnes9x2005State,
    nullptr,
};

// "Snes9x, bsnes-mercury, bsnes and Snes9x 2005", for the message that names the cores known.
QString coreNames()
{
    QStringList names;
    for (const CoreFormat *const *f = kCoreFormats; *f; ++f)
        names << QString::fromLatin1((*f)->name);
    // Needs at least two rows in the table: the last name is set apart to follow "and".
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace

QString readHead(const ByteSource &source, QByteArray &head)
{
    // Shrinks the request to the source's size, because read refuses a range past the end: a
    // 20-byte state gives a 20-byte head, not an error.
    head.resize(int(std::min<qint64>(source.size(), kHeadLength)));
    return source.read(0, head.data(), head.size());
}

const CoreFormat *recognise(const QByteArray &head, qint64 size, const CoreFormat *const *formats)
{
    for (; *formats; ++formats) {
        if ((*formats)->recognises(head, size))
            return *formats;
    }
    return nullptr;
}

Located locateCoreState(const ByteSource &state)
{
    QByteArray head;
    if (QString error = readHead(state, head); !error.isEmpty())
        return Located::refused(error);
    if (const CoreFormat *format = recognise(head, state.size(), kCoreFormats))
        return format->locate(state);
    return Located::refused(QStringLiteral("it is a RetroArch save state, but of a core this editor does not know (it knows %1)")
                                .arg(coreNames()));
}

Located locateRetroArchContent(const ByteSource &content)
{
    QByteArray head;
    if (QString error = readHead(content, head); !error.isEmpty())
        return Located::refused(error);
    // RetroArch's own header is tried first; whatever lacks it is taken as a bare core state.
    if (kRetroArchState.recognises(head, content.size()))
        return kRetroArchState.locate(content);
    return locateCoreState(content);
}

const CoreFormat *const *fileFormats()
{
    return kFileFormats;
}

} // namespace formats
