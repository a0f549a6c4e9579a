// The decode service with real picture files in a temporary folder, decoded on
// its workers and handed back through the event loop.
#include "Udecodeservice.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <utime.h>
#include <vector>

#include "ImagingFixtures.h"
#include "ScopedEnv.h"
#include "TestSupport.h"
#include "Ufilesystem.h"
#include "Ugraphics.h"
#include "Uthumbnailcache.h"

namespace {
class DecodeService : public ::testing::Test {
protected:
    std::string Picture(const std::string &name, int width, int height, const char *format = "png") {
        const std::string path = FDir.File(name);
        EXPECT_TRUE(WriteBytes(path, EncodeWithQt(QuadrantPicture(width, height), format)));
        return path;
    }
    // Decodes one request and waits for its result.
    TDecodeService::TResult DecodeOne(TDecodeService &service, TDecodeService::TRequest request) {
        TDecodeService::TResult got;
        bool came = false;
        const TDecodeService::TTicket ticket = service.Decode(std::move(request), [&](const auto &result) {
            got = result;
            came = true;
        });
        EXPECT_TRUE(WaitFor([&] { return came; }));
        EXPECT_EQ(got.ticket, ticket);
        EXPECT_FALSE(service.IsPending(ticket));
        return got;
    }
    TempDir FDir;
};

std::atomic<int> gRunning{0}, gMostRunning{0};
QImage CountRunning(QImage image) {
    const int now = ++gRunning;
    for (int most = gMostRunning; now > most && !gMostRunning.compare_exchange_weak(most, now);) {
    }
    QThread::msleep(20);  // long enough for another worker to start beside it
    --gRunning;
    return image;
}
TDecodeService::TRequest Whole(const std::string &path) { return {path, QSize(), nullptr}; }
QImage Throw(QImage) { throw std::runtime_error("no memory for the copy"); }
}  // namespace

// Whole, the picture comes at its natural size; fitted, it comes at exactly the
// size that fits the box (never larger than natural), decoded no smaller than
// that (a JPEG at the smallest DCT scale covering it) and scaled down from there.
TEST_F(DecodeService, WholeAndFittedIntoAnyBox) {
    TDecodeService service;
    const struct {
        int width, height;
        const char *format;
        QSize box, fitted, decoded;
    } cases[] = {
        {300, 200, "png", QSize(), QSize(0, 0), QSize(300, 200)},
        {2000, 1500, "jpeg", QSize(189, 127), QSize(169, 127), QSize(250, 188)},
        {4000, 3000, "jpeg", QSize(1600, 1000), QSize(1333, 1000), QSize(1500, 1125)},
        // A reader that cannot scale as it reads decodes whole; the picture is scaled after.
        {2000, 1500, "png", QSize(189, 127), QSize(169, 127), PngReaderScales() ? QSize(169, 127) : QSize(2000, 1500)},
        {100, 80, "jpeg", QSize(189, 127), QSize(100, 80), QSize(100, 80)},
    };
    for (const auto &c : cases) {
        const std::string path = Picture("p." + std::string(c.format), c.width, c.height, c.format);
        const TDecodeService::TResult result = DecodeOne(service, {path, c.box, nullptr});
        SCOPED_TRACE(std::to_string(c.width) + " " + c.format);
        ASSERT_NE(result.picture, nullptr);
        EXPECT_EQ(result.path, path);
        EXPECT_EQ(result.natural, QSize(c.width, c.height));
        EXPECT_EQ(result.decoded, c.decoded);
        EXPECT_EQ(result.fitted.size(), c.fitted);
        // Fitted, only the fitted picture is held.
        EXPECT_EQ(QSize(result.picture->Width(), result.picture->Height()), c.box.isEmpty() ? c.decoded : c.fitted);
        EXPECT_EQ(result.picture->NaturalSize(), result.natural);
        if (!c.box.isEmpty()) {
            const QColor corner = result.fitted.pixelColor(2, 2);  // red, through JPEG's losses
            EXPECT_GT(corner.red(), 200);
            EXPECT_LT(corner.green() + corner.blue(), 80);
        }
    }
}

// Every request has its own ticket and gets its own result; a cancelled one
// gets none. A file that does not decode, and a worker that throws, still
// answer, with no picture.
TEST_F(DecodeService, EachTicketGetsItsResultAndFailuresAnswerToo) {
    TDecodeService service;
    const std::string a = Picture("a.png", 30, 20), b = Picture("b.png", 40, 10);
    std::vector<TDecodeService::TResult> results;
    const auto note = [&](const TDecodeService::TResult &result) { results.push_back(result); };
    const TDecodeService::TTicket ta = service.Decode(Whole(a), note), tb = service.Decode(Whole(b), note),
                                  gone = service.Decode(Whole(a), note);
    EXPECT_NE(ta, tb);
    EXPECT_TRUE(service.IsPending(ta));
    service.Cancel(gone);
    EXPECT_FALSE(service.IsPending(gone));
    ASSERT_TRUE(WaitFor([&] { return service.PendingCount() == 0; }));
    ASSERT_EQ(results.size(), 2u);
    for (const auto &result : results) {
        EXPECT_NE(result.ticket, gone);
        ASSERT_NE(result.picture, nullptr);
        EXPECT_EQ(result.picture->Width(), result.ticket == ta ? 30 : 40);
        EXPECT_EQ(result.path, result.ticket == ta ? a : b);
    }

    const std::string broken = FDir.File("broken.png");
    ASSERT_TRUE(WriteBytes(broken, "not a png"));
    for (const TDecodeService::TRequest &request :
         {Whole(broken), Whole(FDir.File("missing.png")),
          Whole(a + std::string(1, '\0') + "x.png"), TDecodeService::TRequest{a, QSize(), &Throw},
          TDecodeService::TRequest{a, QSize(10, 10), &Throw}}) {
        const TDecodeService::TResult result = DecodeOne(service, request);
        EXPECT_EQ(result.picture, nullptr) << request.path;
        EXPECT_TRUE(result.fitted.isNull());
        EXPECT_EQ(result.path, request.path);
    }
}

// The decodes in flight hold no more pixel bytes than the budget: below one
// picture's, they run one at a time, and all still come.
TEST_F(DecodeService, DecodesInFlightStayWithinTheBudget) {
    const std::string path = Picture("a.png", 200, 100);
    TDecodeService service(200 * 100 * kDecodedBytesPerPixel / 2);
    gMostRunning = 0;
    int came = 0;
    for (int i = 0; i < 6; ++i)
        service.Decode({path, QSize(), &CountRunning}, [&](const TDecodeService::TResult &result) {
            came += result.picture != nullptr;
        });
    ASSERT_TRUE(WaitFor([&] { return came == 6; }));
    EXPECT_EQ(gMostRunning, 1);
}

// Gone while its workers still decode: nobody is called, nothing is left behind.
TEST_F(DecodeService, DestroyedWhileDecoding) {
    const std::string path = Picture("big.png", 3000, 2000);
    bool called = false;
    {
        TDecodeService service;
        for (int i = 0; i < 8; ++i) service.Decode(Whole(path), [&](const TDecodeService::TResult &) { called = true; });
    }
    EXPECT_FALSE(WaitFor([&] { return called; }, 100));
}

// The service lends its workers out: a picture given to Release is freed on one
// of them, and the service waits for the work others started there before it goes.
TEST_F(DecodeService, ItsPoolFreesPicturesAndIsWaitedFor) {
    std::atomic<bool> lentTaskEnded{false};
    QThread *freedOn = nullptr;
    {
        TDecodeService service;
        std::atomic<bool> freed{false};
        std::shared_ptr<TGraphic> picture(new TBitmap(QuadrantPicture(64, 48)), [&](TGraphic *graphic) {
            delete graphic;
            freedOn = QThread::currentThread();
            freed = true;
        });
        service.Release(std::move(picture));
        ASSERT_TRUE(WaitFor([&] { return freed.load(); }));
        EXPECT_NE(freedOn, QThread::currentThread());
        service.Pool().Start([&] {
            QThread::msleep(100);  // still at work when the service goes
            lentTaskEnded = true;
        });
    }
    EXPECT_TRUE(lentTaskEnded.load());
}

// A request for the preview reads the desktop's large thumbnail only when it is
// full size (a smaller one may stand for a picture shown at its natural size);
// otherwise it decodes large enough for a full-size thumbnail and writes one
// after the result. Without asking, nothing reads or writes the cache.
TEST_F(DecodeService, ThumbnailFirstRequests) {
    const ScopedEnv cache("XDG_CACHE_HOME", FDir.File("cache"));
    // A thumbnail put in place as another program might, of one colour.
    const auto put = [](const std::string &picture, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        image.setText("Thumb::URI", QString::fromStdString(ThumbnailUri(picture)));
        image.setText("Thumb::MTime", QString::number(FileModifiedSeconds(picture)));
        const std::string file = LargeThumbnailPath(picture);
        ASSERT_TRUE(MakeDirectories(file.substr(0, file.rfind('/'))));
        ASSERT_TRUE(image.save(QString::fromStdString(file), "PNG"));
    };
    const auto blue = [](const QImage &image) { return image.pixelColor(2, 2) == QColor(Qt::blue); };
    TDecodeService service;
    const QSize box(189, 127);

    const std::string photo = Picture("photo.jpg", 2000, 1500, "jpeg");
    TDecodeService::TResult result = DecodeOne(service, {photo, box, nullptr, true});
    EXPECT_FALSE(result.fromThumbnail);
    EXPECT_EQ(result.decoded, QSize(500, 375));  // 2/8, the smallest covering 256 x 192
    EXPECT_EQ(QSize(result.picture->Width(), result.picture->Height()), QSize(256, 192));
    EXPECT_EQ(result.fitted.size(), QSize(169, 127));
    ASSERT_TRUE(WaitFor([&] { return ReadLargeThumbnail(photo).size() == QSize(256, 192); }));
    result = DecodeOne(service, {photo, box, nullptr, true});
    EXPECT_TRUE(result.fromThumbnail);
    EXPECT_EQ(result.natural, QSize(2000, 1500));
    EXPECT_EQ(result.decoded, QSize(256, 192));
    EXPECT_EQ(QSize(result.picture->Width(), result.picture->Height()), QSize(256, 192));
    EXPECT_EQ(result.fitted.size(), QSize(169, 127));

    // Another program's thumbnail serves too; not asked, a full decode and a
    // fitted one both read the file, and write nothing.
    put(photo, QSize(256, 192));
    EXPECT_TRUE(blue(DecodeOne(service, {photo, box, nullptr, true}).fitted));
    result = DecodeOne(service, Whole(photo));
    EXPECT_FALSE(result.fromThumbnail);
    EXPECT_EQ(result.picture->Width(), 2000);
    EXPECT_FALSE(DecodeOne(service, {photo, box, nullptr}).fromThumbnail);
    const std::string other = Picture("other.jpg", 2000, 1500, "jpeg");
    DecodeOne(service, {other, box, nullptr});
    DecodeOne(service, Whole(other));

    // Under full size: decoded, for a big picture and for a small one alike.
    put(photo, QSize(255, 191));
    result = DecodeOne(service, {photo, box, nullptr, true});
    EXPECT_FALSE(result.fromThumbnail);
    EXPECT_FALSE(blue(result.fitted));
    const std::string small = Picture("small.png", 200, 150);
    put(small, QSize(200, 150));
    result = DecodeOne(service, {small, box, nullptr, true});
    EXPECT_FALSE(result.fromThumbnail);
    EXPECT_FALSE(blue(result.fitted));
    EXPECT_EQ(result.fitted.size(), QSize(169, 127));

    // Nothing was written for the requests that did not ask.
    EXPECT_TRUE(ReadLargeThumbnail(other).isNull());
}

// The thumbnail written after a decode is stamped with the file as the decode
// found it: a file changed meanwhile (the decode is held between the two) gets
// one that is stale at once, never one that passes for its new content.
TEST_F(DecodeService, AFileChangedWhileDecodedGetsNoThumbnailValidForItsNewVersion) {
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(FDir.File("cache")));
    const std::string photo = Picture("photo.jpg", 2000, 1500, "jpeg");
    const auto setModified = [](const std::string &path, time_t when) {
        const utimbuf times{when, when};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    };
    ASSERT_NO_FATAL_FAILURE(setModified(photo, 1700000000));
    std::mutex mutex;
    std::condition_variable wake;
    bool held = false, released = false;
    TDecodeService::SetWorkerHook([&](const std::string &) {
        std::unique_lock lock(mutex);
        held = true;
        wake.wait(lock, [&] { return released; });
    });
    TDecodeService service;
    bool came = false;
    service.Decode({photo, QSize(189, 127), nullptr, true}, [&](const auto &) { came = true; });
    TDecodeService::SetWorkerHook({});
    const bool wasHeld = WaitFor([&] {
        std::lock_guard lock(mutex);
        return held;
    });
    // Another picture, of another size, an hour later.
    const std::string newer = EncodeWithQt(QuadrantPicture(2400, 1800), "jpeg");
    EXPECT_TRUE(WriteBytes(photo, newer));
    setModified(photo, 1700003600);
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    wake.notify_all();
    ASSERT_TRUE(wasHeld);
    ASSERT_TRUE(WaitFor([&] { return came && FileExists(LargeThumbnailPath(photo)); }));
    EXPECT_TRUE(ReadLargeThumbnail(photo).isNull());
    // It is the version the decode began with, whose time it records.
    const QImage stored(QString::fromStdString(LargeThumbnailPath(photo)), "png");
    EXPECT_EQ(stored.text("Thumb::MTime"), "1700000000");
    qputenv("XDG_CACHE_HOME", oldCache);
    if (oldCache.isNull()) qunsetenv("XDG_CACHE_HOME");
}
