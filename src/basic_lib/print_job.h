#pragma once
// Printing a picture file once the user has chosen the printer.
#include <QString>

#include <memory>

class QPrinter;

namespace basic_lib {

// Prints the picture file at `path` on one page of `printer`: decoded at the size that fits the
// page at the printer's resolution (never larger than the picture itself), colours turned to
// sRGB, centred and fitted. Any thread, one printer per call. False, with a log line, when the
// file cannot be decoded or the printer fails.
bool PrintPictureFile(QPrinter& printer, const QString& path);

// Runs PrintPictureFile on a thread of its own, which owns the printer and its copy of the
// path; nothing waits for it but the program's end (WaitForPrintJobs).
void StartPrintJob(std::unique_ptr<QPrinter> printer, QString path);
// Blocks until every started job has finished. Called before the application object goes
// away (a job still painting must not be cut off), and by tests.
void WaitForPrintJobs();

}  // namespace basic_lib
