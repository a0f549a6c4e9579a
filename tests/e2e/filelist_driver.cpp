// Hosts the picture list frame and the viewer service the way the settings
// window does, for the end-to-end tests:
//   filelist_driver <program folder>
// The list file is <program folder>/images.lst. Reports on standard output:
//   READY <x> <y> <width> <height>   the list's screen rectangle, once shown
//   ROWS <n>                         after every refill of the rows
//   VIEW <window id> <path>          a view window is on screen
//   DRAGOVER                         the list has answered a drag over it
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

#include "Ucataloguepictures.h"
#include "Ufactory.h"
#include "Uimagesviewer.h"
#include "uApplication.h"
#include "uFileList.h"
#include "uImageView.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fputs("usage: filelist_driver <program folder>\n", stderr);
        return 2;
    }
    ChoosePlatform();
    std::string folder = argv[1];
    if (folder.back() != '/') folder += '/';
    SetAppDirectoryOverride(folder);
    int qtArgc = 1;
    THalvorixApplication app(qtArgc, argv);
    {
        TCataloguePictures pictures;
        TDecodeService decoder;
        TImagesViewer viewer(pictures, decoder);
        QWidget host;
        host.setWindowTitle("Halvorix list");
        auto *layout = new QHBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *frame = new TfrmFileList(&host);
        layout->addWidget(frame);
        frame->lvView->setSelectionMode(QAbstractItemView::ExtendedSelection);
        frame->OnViewImage = [&](TImageListItem *entry) { viewer.ShowImage(std::string(entry->FileName())); };
        viewer.OnViewShown = [](TfmImageView *view) {
            // Reported once the window system has it on screen.
            QTimer::singleShot(300, view, [view] {
                std::printf("VIEW %llu %s\n", (unsigned long long)view->winId(), view->FileName().c_str());
                std::fflush(stdout);
            });
        };
        QObject::connect(&frame->Model(), &QAbstractItemModel::modelReset, [frame] {
            std::printf("ROWS %d\n", frame->Model().Count());
            std::fflush(stdout);
        });
        // Told once the list has answered the drag's position, so a drop now
        // meets an answer the drag source has.
        struct TDragWatch : QObject {
            bool eventFilter(QObject *, QEvent *event) override {
                if (event->type() == QEvent::DragMove)
                    QTimer::singleShot(0, [] {
                        std::puts("DRAGOVER");
                        std::fflush(stdout);
                    });
                return false;
            }
        } dragWatch;
        frame->lvView->viewport()->installEventFilter(&dragWatch);
        host.resize(304, 497);
        host.move(600, 40);
        host.show();
        frame->UpdateList();
        QTimer::singleShot(500, [frame] {
            QWidget *viewport = frame->lvView->viewport();
            const QPoint origin = viewport->mapToGlobal(QPoint(0, 0));
            // In device pixels, as the window system counts them.
            const qreal ratio = viewport->devicePixelRatioF();
            std::printf("READY %d %d %d %d\n", int(origin.x() * ratio), int(origin.y() * ratio),
                        int(viewport->width() * ratio), int(viewport->height() * ratio));
            std::fflush(stdout);
        });
        app.exec();
    }
    FreeFactory();
    return 0;
}
