// Writes the hostile sets into a folder for the benchmarks and for trying them by hand:
// OUT/bombs/NAME, OUT/truncated/NAME and OUT/bombs.tsv (name, expected outcome).
#include "hostile/hostile_files.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Replaces an older file of the same name; a failed open or a short write gives false.
bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hostile_files OUTPUT_FOLDER\n");
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates OUT itself and succeeds on folders that already exist, so the program
    // can be run again on the same folder.
    if (!out.mkpath(QStringLiteral("bombs")) || !out.mkpath(QStringLiteral("truncated"))) {
        std::fprintf(stderr, "make_hostile_files: cannot make the folders in %s\n", argv[1]);
        return 1;
    }
    QByteArray manifest;
    for (const hostile::Bomb& b : hostile::BombSet()) {
        if (!Write(out.filePath(QStringLiteral("bombs/") + b.name), b.bytes)) return 1;
        // One row per bomb, such as png-header-only.png, a tab and "refused".
        manifest += b.name.toUtf8() + '\t' + (b.outcome == hostile::Outcome::Rendered ? "rendered" : "refused") + '\n';
    }
    // Only the shortened bytes are stored; the complete picture and `rowsShown` are not written
    // out.
    for (const hostile::Truncated& t : hostile::TruncationSet())
        if (!Write(out.filePath(QStringLiteral("truncated/") + t.name), hostile::Cut(t.complete, t.kept))) return 1;
    // Written last, so a run stopped by an earlier failure writes no new manifest.
    return Write(out.filePath(QStringLiteral("bombs.tsv")), manifest) ? 0 : 1;
}
