#include "Udecodeservice.h"

#include <algorithm>
#include <utility>

#include "Ugraphics.h"
#include "Uimagefactory.h"
#include "Uthumbnailcache.h"

namespace {
std::unique_ptr<TGraphic> Load(const std::string &path, QSize box) {
    return box.isEmpty() ? LoadGraphicFromFile(path) : LoadFittedGraphicFromFile(path, box);
}

// The picture's large thumbnail when a valid one is there at full size: a
// smaller one may be of a picture that fits the preview, which is then shown
// at its natural size from the file itself.
bool ReadThumbnail(const std::string &path, QSize box, TDecodeService::TResult &result) {
    QImage thumbnail = ReadLargeThumbnail(path);
    if (std::max(thumbnail.width(), thumbnail.height()) != kLargeThumbnailSize) return false;
    const QSize recorded(thumbnail.text(QStringLiteral("Thumb::Image::Width")).toInt(),
                         thumbnail.text(QStringLiteral("Thumb::Image::Height")).toInt());
    if (!recorded.isEmpty()) result.natural = recorded;
    result.decoded = thumbnail.size();
    const QSize fitted = FittedSize(thumbnail.size(), box);
    result.fitted = thumbnail.size() == fitted
                        ? thumbnail
                        : thumbnail.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.picture = recorded.isEmpty() ? std::make_shared<TBitmap>(std::move(thumbnail))
                                        : std::make_shared<TBitmap>(std::move(thumbnail), recorded);
    result.fromThumbnail = true;
    return true;
}
}  // namespace

TDecodeService::TDecodeService(int64_t budgetBytes, QObject *parent) : QObject(parent), FBudget(budgetBytes) {}

TDecodeService::~TDecodeService() {
    {
        std::lock_guard lock(FMutex);
        FJobs.clear();
    }
    FPool->WaitForDone();
}

TDecodeService::TResult TDecodeService::DecodeNow(const TRequest &request, const TFileVersion &version) {
    TResult result;
    result.path = request.path;
    const bool thumbnail = request.thumbnail && !request.box.isEmpty();
    if (thumbnail) result.version = version;
    try {
        if (thumbnail && ReadThumbnail(request.path, request.box, result)) return result;
        // Large enough for a full-size thumbnail too.
        const QSize box = thumbnail ? request.box.expandedTo(QSize(kLargeThumbnailSize, kLargeThumbnailSize))
                                    : request.box;
        std::unique_ptr<TGraphic> picture = Load(request.path, box);
        if (!picture) return result;
        result.natural = picture->NaturalSize();
        result.decoded = picture->DecodedSize();
        if (request.prepare) {
            QImage prepared = request.prepare(picture->ToImage());
            picture = std::make_unique<TBitmap>(std::move(prepared), result.natural);
        }
        // A fitted load holds the picture at exactly its fitted size already:
        // the copy shares its pixels. One fitted for a thumbnail too is larger.
        if (!request.box.isEmpty()) {
            result.fitted = picture->ToImage();
            const QSize fitted = FittedSize(result.natural, request.box);
            if (result.fitted.size() != fitted)
                result.fitted = result.fitted.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        result.picture = std::move(picture);
    } catch (...) {
        // Out of memory while preparing or scaling: the picture counts as not decoded.
        result.picture.reset();
        result.fitted = QImage();
        result.fromThumbnail = false;
    }
    return result;
}

bool TDecodeService::WriteThumbnail(const TRequest &request, const TResult &result) {
    if (!request.thumbnail || request.box.isEmpty() || !result.picture || result.fromThumbnail) return false;
    try {
        return WriteLargeThumbnail(request.path, result.picture->ToImage(), result.natural, result.version);
    } catch (...) {
        return false;  // out of memory while scaling or encoding: no thumbnail
    }
}
namespace {
TDecodeService::TWorkerHook &WorkerHook() {
    static TDecodeService::TWorkerHook hook;
    return hook;
}
}  // namespace

void TDecodeService::SetWorkerHook(TWorkerHook hook) { WorkerHook() = std::move(hook); }

TDecodeService::TTicket TDecodeService::Decode(TRequest request, TOnDecoded onDecoded) {
    const TTicket ticket = ++FLastTicket;
    FWaiting.emplace(ticket, std::move(onDecoded));
    {
        std::lock_guard lock(FMutex);
        // The hook is copied here, on the requesting thread, so the test may
        // change it while the workers run.
        FJobs.push_back({ticket, std::move(request), WorkerHook()});
    }
    FPool->Start([this] { RunJob(); });
    return ticket;
}

void TDecodeService::RunJob() {
    TJob job;
    {
        std::lock_guard lock(FMutex);
        if (FJobs.empty()) return;  // dropped by the destructor
        job = std::move(FJobs.front());
        FJobs.pop_front();
    }
    // Before anything of the file is read: a file changed from here on gets a
    // thumbnail that is stale at once, not one that passes for the new content.
    const TFileVersion version =
        job.request.thumbnail && !job.request.box.isEmpty() ? FileVersionOf(job.request.path) : TFileVersion{};
    if (job.hook) job.hook(job.request.path);
    TResult result;
    // An unreadable header gets the whole budget.
    const int64_t reserved = FBudget.Acquire(EstimatedDecodeBytes(job.request.path, FBudget.Limit()));
    try {
        result = DecodeNow(job.request, version);
    } catch (...) {
        result = TResult{};
        result.path = job.request.path;
    }
    // Given back whatever the decode did, or the budget would shrink for good.
    FBudget.Release(reserved);
    result.ticket = job.ticket;
    // Shares the pixels: the thumbnail is made after the result is handed over,
    // so that the picture is not shown later for it.
    const TResult forThumbnail = job.request.thumbnail ? result : TResult{};
    {
        std::lock_guard lock(FMutex);
        FFinished.push_back(std::move(result));
    }
    // The service outlives every task (its destructor waits for them).
    QMetaObject::invokeMethod(this, &TDecodeService::DeliverFinished, Qt::QueuedConnection);
    WriteThumbnail(job.request, forThumbnail);
}

void TDecodeService::DeliverFinished() {
    std::vector<TResult> finished;
    {
        std::lock_guard lock(FMutex);
        finished.swap(FFinished);
    }
    for (TResult &result : finished) Deliver(result);
    // The pictures the handlers did not keep go on a worker (see TWorkPool::Release);
    // a splash that shares the pixels lets them go there too, when it closes.
    std::erase_if(finished, [](const TResult &result) { return !result.picture && result.fitted.isNull(); });
    if (!finished.empty()) FPool->Release(std::make_shared<std::vector<TResult>>(std::move(finished)));
}

void TDecodeService::Cancel(TTicket ticket) { FWaiting.erase(ticket); }

void TDecodeService::Deliver(TResult &result) {
    auto waiting = FWaiting.find(result.ticket);
    if (waiting == FWaiting.end()) return;
    // Taken out first: the handler may ask for the next picture.
    TOnDecoded onDecoded = std::move(waiting->second);
    FWaiting.erase(waiting);
    onDecoded(result);
}
