// Decodes the pictures the program shows (splashes, the preview, the viewers)
// on a pool of workers and hands each to the GUI thread, so a 100-megapixel
// photo does not freeze the program. A request gets a ticket and its result
// comes back with it: whoever asked keeps the ticket it still wants and
// compares. A worker gets its own copy of the path and nothing else, so nothing
// it uses can be freed under it, whatever happens to the catalogue meanwhile.
// Its pool is the one pool of the program: all background work runs there.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Udecodebudget.h"
#include "Ufilesystem.h"
#include "Uqtworkpool.h"

class TGraphic;

class TDecodeService : public QObject {
    Q_OBJECT
public:
    using TTicket = uint64_t;
    static constexpr TTicket kNoTicket = 0;

    // What the worker does to the decoded pixels before it hands them over
    // (turning them into the format they are shown in); called on the worker.
    using TPrepare = QImage (*)(QImage);

    struct TRequest {
        std::string path;
        // Empty: the whole picture. Otherwise the picture is only to be shown
        // inside this box: decoded only as large as that needs (a JPEG at the
        // smallest DCT scale that covers it, its rows averaged down as they
        // come) and held at exactly its fitted size (never scaled up).
        QSize box;
        TPrepare prepare = nullptr;
        // With a box: the desktop's large thumbnail stands in for the picture
        // when there is a valid full-size one. Otherwise the decode also covers
        // the thumbnail's size, and the thumbnail is written from it once the
        // result is on its way, so the next preview and the file manager share it.
        bool thumbnail = false;
    };

    struct TResult {
        TTicket ticket = kNoTicket;
        std::string path;
        // None when the file does not decode. With a box, the picture at
        // exactly FittedSize(natural, box); its NaturalSize stays the file's.
        std::shared_ptr<TGraphic> picture;
        // The picture's size as stored in its file (from a thumbnail, the size
        // it records, if any).
        QSize natural;
        // The size the file was decoded at, before any scaling down.
        QSize decoded;
        // With a box: the fitted picture's pixels (shared with picture).
        QImage fitted;
        // The picture is the desktop's large thumbnail, not a decode of the file.
        bool fromThumbnail = false;
        // The file's version as read before the decode began, when a thumbnail
        // may be written from it: the thumbnail is stamped with it.
        TFileVersion version;
    };
    using TOnDecoded = std::function<void(const TResult &result)>;

    // budgetBytes: decoded pixel bytes the workers may hold at once; a single
    // larger picture is decoded alone.
    explicit TDecodeService(int64_t budgetBytes = kDefaultDecodeBudgetBytes, QObject *parent = nullptr);
    // Decodes not yet started are dropped; those running finish first, unseen.
    ~TDecodeService() override;

    // Starts decoding on a worker; onDecoded gets the result on this object's
    // thread, unless the ticket is cancelled first.
    TTicket Decode(TRequest request, TOnDecoded onDecoded);
    // The result, when it comes, goes to nobody.
    void Cancel(TTicket ticket);
    // Requested and not yet handed over (nor cancelled).
    bool IsPending(TTicket ticket) const { return FWaiting.count(ticket) != 0; }
    int PendingCount() const { return int(FWaiting.size()); }

    // What a worker does for a request, on the calling thread; nothing escapes.
    // The thumbnail a request asks for is written by WriteThumbnail, after,
    // stamped with version: the file's, read before anything else of it.
    static TResult DecodeNow(const TRequest &request, const TFileVersion &version);
    // Writes the large thumbnail from a result of DecodeNow when its request
    // asks for one and the picture was decoded; false when nothing was written.
    static bool WriteThumbnail(const TRequest &request, const TResult &result);
    // Run on the worker with the path before each decode requested after it is
    // set (tests hold a decode there until they let it go); empty: none.
    using TWorkerHook = std::function<void(const std::string &path)>;
    static void SetWorkerHook(TWorkerHook hook);

    // The workers the decodes run on, lent to the program's other background
    // work; the service waits for all of it before it goes.
    TWorkPool &Pool() { return *FPool; }
    // The same, for whatever may outlive the service (a splash window still
    // up at the end): it frees on its own thread once the pool is gone.
    std::weak_ptr<TWorkPool> SharedPool() const { return FPool; }
    // Drops picture on a worker (see TWorkPool::Release).
    void Release(std::shared_ptr<TGraphic> picture) { FPool->Release(std::move(picture)); }

private:
    struct TJob {
        TTicket ticket = kNoTicket;
        TRequest request;
        TWorkerHook hook;
    };
    // A worker's turn: the oldest request decoded.
    void RunJob();
    // On this object's thread: hands over what the workers have finished.
    void DeliverFinished();
    void Deliver(TResult &result);

    // Only on this object's thread.
    std::map<TTicket, TOnDecoded> FWaiting;
    TTicket FLastTicket = kNoTicket;
    TDecodeBudget FBudget;
    // Requests and results pass between the threads only through these, under
    // the one lock.
    std::mutex FMutex;
    std::deque<TJob> FJobs;
    std::vector<TResult> FFinished;
    // Last, so it is waited for before the rest goes; shared only with the
    // weak references handed out.
    std::shared_ptr<TQtWorkPool> FPool = std::make_shared<TQtWorkPool>();
};
