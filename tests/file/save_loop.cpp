// Helper of the kill test: saves into one file over and over, alternating its
// fields as read at the start with every bit of them flipped, until killed.
//
//   save_loop <file>
// Prints "ready" once the first values are read; exits 1 on any failure.

#include "file/save_state_file.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const file::ReadResult read = file::readFields(path);
    if (!read.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(read.error));
        return 1;
    }
    fields::FieldValues flipped{};
    for (std::size_t i = 0; i < flipped.size(); ++i)
        flipped[i] = ~read.values[i];
    std::printf("ready\n");
    std::fflush(stdout);
    for (unsigned long n = 0;; ++n) {
        const QString error = file::writeFields(path, n % 2 ? read.values : flipped);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
}
