#include "Upicturedecoder.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "Ugraphics.h"
#include "Uimageslist.h"

TPictureDecoder::TPictureDecoder(TDecoded onDecoded, TPrepare prepare, QSize fitInto, QObject *parent)
    : QObject(parent), FOnDecoded(std::move(onDecoded)), FPrepare(prepare), FFitInto(fitInto) {
    connect(&FWatcher, &QFutureWatcherBase::finished, this, &TPictureDecoder::Finished);
}

TPictureDecoder::~TPictureDecoder() = default;

bool TPictureDecoder::Start(const std::string &path, QSize box) {
    if (FBusy) return false;
    FBusy = true;
    FPath = path;
    // An entry of the worker's own, made from the copy of the path, decodes
    // exactly as the catalogue's entry would.
    FWatcher.setFuture(QtConcurrent::run([path, prepare = FPrepare, box]() -> std::shared_ptr<TGraphic> {
        TImageListItem entry(path);
        std::shared_ptr<TGraphic> picture =
            box.isEmpty() ? entry.CreateGraphic() : entry.CreateFittedGraphic(box);
        if (picture && prepare) {
            const QSize natural = picture->NaturalSize();
            picture = std::make_shared<TBitmap>(prepare(picture->ToImage()), natural);
        }
        return picture;
    }));
    return true;
}

void TPictureDecoder::Finished() {
    if (!FBusy) return;
    // Taken out of the future, so the picture goes at the end of this call.
    std::shared_ptr<TGraphic> picture = FWatcher.future().takeResult();
    FBusy = false;
    const std::string path = std::move(FPath);  // the handler may start the next decode
    FOnDecoded(path, picture.get());
    // Returning a big picture's memory to the system takes tens of milliseconds
    // (400 MB for 100 megapixels): a worker does it. A splash shares the pixels
    // and lets them go on a worker too, when it closes.
    if (picture) QThreadPool::globalInstance()->start([last = std::move(picture)] {});
}
