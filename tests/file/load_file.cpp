// Loads the file named as the editor does, and prints "loaded" or why not:
//   load_file FILE
// test_magic_database runs copies of it from folders of its own making, to
// show which copy of libmagic's database the program reads.

#include "file/save_state_file.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: load_file FILE\n", stderr);
        return 2;
    }
    const file::ReadResult read = file::readFields(QString::fromLocal8Bit(argv[1]));
    std::puts(read.ok() ? "loaded" : qPrintable(read.error));
    return 0;
}
