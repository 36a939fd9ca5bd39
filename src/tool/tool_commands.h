#pragma once
// The commands of glimmora-tool. Each returns the process exit code: 0 done, 1 bad use,
// 2 a picture no decoder accepts, 3 an output that could not be written.
#include <QString>
#include <QStringList>

#include <cstdio>

namespace tool {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitUndecodable = 2;
constexpr int kExitCannotWrite = 3;

// render INPUT OUTPUT.png [--fit W H] [--zoom RATIO [--at X Y]]
int Render(const QStringList& args, std::FILE* err);
// The back buffer of a W x H view of INPUT zoomed to RATIO about (X, Y) (default: the centre).
int RenderView(const QString& input, const QString& output, int width, int height, float ratio, int atX, int atY,
               std::FILE* err);
// info INPUT
int Info(const QStringList& args, std::FILE* out, std::FILE* err);

// save INPUT OUTPUT [--quality Q]: INPUT opened as the viewer opens it, saved to OUTPUT as the
// viewer saves (the type its extension names, JPEG quality Q, default the viewer's setting); an
// existing OUTPUT is replaced whole or left as it was.
int Save(const QStringList& args, std::FILE* err);
// rotate INPUT cw|ccw: a quarter turn of INPUT saved into the file as the viewer saves it with
// rotate_auto_save on (a JPEG's orientation tag rewritten in place when it has one).
int Rotate(const QStringList& args, std::FILE* err);

// folder PATH
int Folder(const QStringList& args, std::FILE* out, std::FILE* err);

// The largest size inside fitW x fitH with the aspect ratio of w x h (each side at least 1).
void FitInside(int w, int h, int fitW, int fitH, int* outW, int* outH);

}  // namespace tool
