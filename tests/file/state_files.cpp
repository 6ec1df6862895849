// Writes a state of every format the tests build into a folder, and with
// "save" puts new values into each through the library:
//   state_files write|save FOLDER
// The Linux and the Windows build each save; their folders must hold the
// same bytes, and "write" gives the Windows tests states in a folder that
// the Linux side then closes to new files.

#include "fields/field_codec.h"
#include "file/save_state_file.h"
#include "tests/support/format_fixture.h"
#include "tests/support/save_state_fixture.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    const bool save = argc == 3 && std::strcmp(argv[1], "save") == 0;
    if (argc != 3 || (!save && std::strcmp(argv[1], "write") != 0)) {
        std::fputs("usage: state_files write|save FOLDER\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "state_files: cannot make %s\n", argv[2]);
        return 1;
    }
    const QByteArray wram = fixture::validWram(7);
    const fields::FieldValues values =
        fields::fieldsAt(fixture::validWram(8).constData() + fields::kRunStart, fields::kRunStart);
    for (const QString &kind : fixture::stateKinds()) {
        const QString path = fixture::writeFile(folder, fixture::stateFileName(kind), fixture::buildState(kind, wram).file);
        const QString error = save ? file::writeFields(path, values) : QString();
        if (!error.isEmpty()) {
            std::fprintf(stderr, "state_files: %s: %s\n", qPrintable(kind), qPrintable(error));
            return 1;
        }
    }
    return 0;
}
