// The settings window's preview: which entry it shows and when. A selection
// must stay for a moment before its picture is decoded (a reduced decode, fitted
// into the panel, or the desktop's thumbnail of it), a result for an entry no
// longer previewed is dropped, and "Test Splash" decodes the previewed picture
// for its splash and splashes it. No widgets: the window paints what it is
// told. A single-shot timer waits for the moment the selection has stayed long
// enough, so nothing runs while the selection stays put.
#pragma once

#include <QImage>
#include <QSize>
#include <functional>
#include <string>

#include "Udecodeservice.h"
#include "Uprecisetimer.h"
#include "Usysutils.h"

class TGraphic;
class TImageListItem;
class TImagesList;

class TPreviewController {
public:
    // What the preview's picture looks like: none, the last one greyed while the
    // next one is on its way, or the previewed entry's own ("Test Splash" can
    // splash it).
    enum class TLook { Hidden, Waiting, Shown };

    struct TOutputs {
        // The catalogue as it is now, to find an entry again by its path.
        std::function<TImagesList *()> catalogue;
        // Show, grey or hide the preview's picture.
        std::function<void(TLook look)> show;
        // The picture to show, fitted into the preview.
        std::function<void(const QImage &picture)> paint;
        // Gets the picture "Test Splash" decoded, lent for the call.
        std::function<void(const TGraphic &picture)> splash;
        // What a worker does to the picture before it is splashed.
        TDecodeService::TPrepare prepare = nullptr;
        // The preview reads the desktop's large thumbnail where there is a
        // valid one and writes one after decoding a picture.
        bool thumbnails = false;
    };

    // decoder is borrowed and must outlive the controller; box is the preview's size.
    TPreviewController(TOutputs outputs, TDecodeService &decoder, QSize box);
    ~TPreviewController();
    TPreviewController(const TPreviewController &) = delete;
    TPreviewController &operator=(const TPreviewController &) = delete;

    // The list's selection changed (entry may be none).
    void Selected(TImageListItem *entry);
    // The entry is about to go from the catalogue.
    void Removed(TImageListItem *entry);
    // Previews a selection that has stayed long enough by the clock, or waits
    // for the rest of the time; the timer calls it.
    void Step();
    // "Test Splash": decodes the previewed picture fitted into box, the
    // splash's area as it is now (empty: whole); nothing while one is in flight.
    void TestSplash(QSize box);

    // Whether the preview shows the previewed entry's picture ("Test Splash"
    // can splash it).
    bool IsShown() const { return FLook == TLook::Shown; }
    TLook Look() const { return FLook; }
    TImageListItem *Previewed() const { return FPreviewImage; }
    // How many pictures the preview has decoded so far.
    int Decodes() const { return FDecodes; }
    // How many of those the desktop's thumbnail served instead of the file.
    int ThumbnailPreviews() const { return FThumbnailPreviews; }
    // How often the preview has looked at the clock for a pending selection.
    int Steps() const { return FSteps; }
    // Whether the timer waits for a selection to have stayed long enough.
    bool IsWaiting() const { return FTimer.IsActive(); }
    bool IsPending() const { return FPendingImage != nullptr || FTicket != TDecodeService::kNoTicket; }
    // The size the previewed picture was last decoded at.
    QSize DecodedSize() const { return FDecodedSize; }
    int TestSplashDecodes() const { return FTestSplashDecodes; }
    bool IsTestSplashPending() const { return FTestTicket != TDecodeService::kNoTicket; }

private:
    void Decoded(const TDecodeService::TResult &result);
    void TestSplashDecoded(const TDecodeService::TResult &result);
    void Show(TLook look);
    // Waits for the pending selection's moment, unless a decode is in flight
    // (its end looks again).
    void Arm();

    TOutputs FOutputs;
    TDecodeService &FDecoder;
    const QSize FBox;
    TDateTime FSelectTime = 0.0;              // when the selection last changed
    TImageListItem *FPendingImage = nullptr;  // selected, waiting to be previewed
    TImageListItem *FPreviewImage = nullptr;  // the one the preview shows
    TLook FLook = TLook::Hidden;
    TDecodeService::TTicket FTicket = TDecodeService::kNoTicket;
    QSize FDecodedSize;
    int FDecodes = 0;
    int FThumbnailPreviews = 0;
    int FSteps = 0;
    TPreciseTimer FTimer;
    // "Test Splash" decodes the previewed picture, fitted to the splash's area,
    // when clicked; the preview itself keeps only its small copy.
    TDecodeService::TTicket FTestTicket = TDecodeService::kNoTicket;
    TImageListItem *FTestSplashImage = nullptr;  // the entry clicked for, while decoding
    int FTestSplashDecodes = 0;
};
