/*
 * Prints one picture file, fitted and centred on a page, and runs such prints on worker threads.
 * StartPrintJob moves the printer and path into a new thread that calls PrintPictureFile, and
 * records the thread in a list shared under one lock. Finished threads are joined when the next
 * job starts, and the rest by WaitForPrintJobs, which is hooked to the end of the Qt application.
 */
#include "basic_lib/print_job.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "decode/image_loader.h"
#include "log/my_log.h"

namespace basic_lib {

namespace {

// The worker and the list share `done`, so the flag stays valid for both while the vector moves
// its elements about.
struct PrintThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// Guards the list returned by Jobs(); hold it for every access to that list.
std::mutex& JobsLock() {
    static std::mutex lock;
    return lock;
}

std::vector<PrintThread>& Jobs() {
    static std::vector<PrintThread> jobs;
    return jobs;
}

// The picture size that fits `page` keeping its aspect, at least one pixel each way.
QSize FittedSize(imaging::Size picture, QSize page) {
    // The smaller ratio wins so that both sides fit: 4000 x 3000 on a 4800 x 6800 page gives 1.2,
    // hence 4800 x 3600. The picture's sides must be above zero, which PrintPictureFile checks
    // first.
    const double scale = std::min(double(page.width()) / picture.width, double(page.height()) / picture.height);
    return QSize(std::max(1, int(std::lround(picture.width * scale))),
                 std::max(1, int(std::lround(picture.height * scale))));
}

}  // namespace

bool PrintPictureFile(QPrinter& printer, const QString& path) {
    const CWICImageLoaderPtr picture = decode::OpenDecodedPicture(path);
    const imaging::Size size = picture ? picture->GetDisplaySize() : imaging::Size{};
    if (size.width <= 0 || size.height <= 0) {
        MYLOG_INFO(QStringLiteral("print: cannot decode ") + path);
        return false;
    }
    const QSize page = printer.pageLayout().paintRectPixels(printer.resolution()).size();
    if (page.isEmpty()) {
        MYLOG_INFO(QStringLiteral("print: the printer has no page"));
        return false;
    }
    // On a 2000 x 2800 page, a 4000 x 3000 picture is decoded at its target of 2000 x 1500; an 800
    // x 600 one has the same target but is decoded at 800 x 600.
    const QSize target = FittedSize(size, page);
    // Decoded no larger than the printed size, and never enlarged: the painter does that.
    const QSize decoded = target.width() < size.width ? target : QSize(size.width, size.height);
    QByteArray profile;
    imaging::BitmapSourcePtr source =
        decode::ManageColors(picture->CreateScaledSource(decoded.width(), decoded.height(), &profile), profile, 0);
    QImage image(decoded, QImage::Format_ARGB32);  // blue, green, red, alpha in memory: BGRA32
    if (!source || image.isNull() ||
        !source->CopyPixels(nullptr, std::size_t(image.bytesPerLine()), std::size_t(image.sizeInBytes()),
                            image.bits())) {
        MYLOG_INFO(QStringLiteral("print: cannot read the pixels of ") + path);
        return false;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        MYLOG_INFO(QStringLiteral("print: the printer cannot start, state:") + QString::number(printer.printerState()));
        return false;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Offsets count from the printable area's corner: a 2000 x 1500 target on a 2000 x 2800 page
    // starts at 0, 650.
    const QRect place(QPoint((page.width() - target.width()) / 2, (page.height() - target.height()) / 2), target);
    painter.drawImage(place, image);
    // Some failures show only when the job is closed, so both the result of end() and the
    // printer's state are checked.
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        MYLOG_INFO(QStringLiteral("print: the printer failed, state:") + QString::number(printer.printerState()));
        return false;
    }
    return true;
}

void StartPrintJob(std::unique_ptr<QPrinter> printer, QString path) {
    static std::once_flag registered;
    // Before the application object goes away: a job must finish while Qt's printing works.
    std::call_once(registered, [] { qAddPostRoutine(WaitForPrintJobs); });
    std::lock_guard<std::mutex> hold(JobsLock());
    std::vector<PrintThread>& jobs = Jobs();
    // Finished threads are joined here, so the list holds only jobs still painting.
    for (auto it = jobs.begin(); it != jobs.end();) {
        // The flag is the worker's last step, so this join hardly waits. Erasing an unjoined
        // thread would terminate the program.
        if (it->done->load()) {
            it->thread.join();
            it = jobs.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([printer = std::move(printer), path = std::move(path), done]() mutable {
        PrintPictureFile(*printer, path);
        // The printer is destroyed on the worker before the flag is set, so a job marked done no
        // longer holds it.
        printer.reset();
        done->store(true);
    });
    jobs.push_back({std::move(thread), std::move(done)});
}

void WaitForPrintJobs() {
    std::vector<PrintThread> jobs;
    {
        std::lock_guard<std::mutex> hold(JobsLock());
        // Swapping the list out lets the joins run without the lock and leaves each thread with a
        // single owner to join it.
        jobs.swap(Jobs());
    }
    for (PrintThread& job : jobs) job.thread.join();
}

}  // namespace basic_lib
