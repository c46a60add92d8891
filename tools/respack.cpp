// Build-time packer: turns a file into the packed resource form the program
// unpacks (4-byte little-endian length, then one zlib stream), or into the
// scrambled script form (--scramble).
#include "encode_decode.h"

#include <QFile>
#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv) {
    bool scramble = false;
    int arg = 1;
    if (argc > 1 && std::strcmp(argv[1], "--scramble") == 0) {
        scramble = true;
        ++arg;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: dravik-respack [--scramble] INPUT OUTPUT\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[arg]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "dravik-respack: cannot read %s\n", argv[arg]);
        return 1;
    }
    try {
        const QByteArray data = in.readAll();
        const QByteArray packed = scramble ? MakeScrambledResource(data) : PackResourceStream(data);
        QFile out(QString::fromLocal8Bit(argv[arg + 1]));
        if (!out.open(QIODevice::WriteOnly) || out.write(packed) != packed.size()) {
            std::fprintf(stderr, "dravik-respack: cannot write %s\n", argv[arg + 1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravik-respack: %s\n", e.what());
        return 1;
    }
    return 0;
}
