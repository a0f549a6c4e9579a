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

namespace {
std::function<void(const std::string &)> &WorkerHook() {
    static std::function<void(const std::string &)> hook;
    return hook;
}
}  // namespace

void TPictureDecoder::SetWorkerHook(std::function<void(const std::string &path)> hook) {
    WorkerHook() = std::move(hook);
}

bool TPictureDecoder::Start(const std::string &path) {
    if (FBusy) return false;
    FBusy = true;
    FPath = path;
    // An entry of the worker's own, made from the copy of the path, decodes
    // exactly as the catalogue's entry would.
    FWatcher.setFuture(QtConcurrent::run([path, prepare = FPrepare, fitInto = FFitInto, hook = WorkerHook()]() -> TResult {
        if (hook) hook(path);
        TImageListItem entry(path);
        TResult result{fitInto.isEmpty() ? entry.CreateGraphic() : entry.CreateReducedGraphic(fitInto),
                       QImage()};
        if (!result.picture) return result;
        if (prepare) result.picture = std::make_shared<TBitmap>(prepare(result.picture->ToImage()));
        if (!fitInto.isEmpty()) {
            // Fitted by the natural size, which a reduced decode rounds up.
            const QSize fitted = FittedSize(result.picture->NaturalSize(), fitInto);
            result.fitted = result.picture->ToImage();
            if (result.fitted.size() != fitted)
                result.fitted =
                    result.fitted.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        return result;
    }));
    return true;
}

void TPictureDecoder::Finished() {
    if (!FBusy) return;
    // Taken out of the future, so the picture goes at the end of this call.
    TResult result = FWatcher.future().takeResult();
    std::shared_ptr<TGraphic> picture = std::move(result.picture);
    FBusy = false;
    const std::string path = std::move(FPath);  // the handler may start the next decode
    FFitted = std::move(result.fitted);
    FOnDecoded(path, picture.get());
    FFitted = QImage();
    // Returning a big picture's memory to the system takes tens of milliseconds
    // (400 MB for 100 megapixels): a worker does it. A splash shares the pixels
    // and lets them go on a worker too, when it closes.
    if (picture) QThreadPool::globalInstance()->start([last = std::move(picture)] {});
}
