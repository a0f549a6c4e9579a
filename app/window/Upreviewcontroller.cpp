#include "Upreviewcontroller.h"

#include <algorithm>
#include <utility>

#include "Uimageslist.h"

namespace {
// The selection must stay this long before its picture is decoded.
constexpr double kPreviewDelaySeconds = 0.3;
// The timer waits on the monotonic clock and the step decides on Now(); the
// margin covers the rounding of time stamps, so the step never finds itself a
// hair early.
constexpr double kDueMarginSeconds = 10e-6;
}  // namespace

TPreviewController::TPreviewController(TOutputs outputs, TDecodeService &decoder, QSize box)
    : FOutputs(std::move(outputs)), FDecoder(decoder), FBox(box) {
    QObject::connect(&FTimer, &TPreciseTimer::timeout, &FTimer, [this] { Step(); });
}

TPreviewController::~TPreviewController() {
    FDecoder.Cancel(FTicket);
    FDecoder.Cancel(FTestTicket);
}

void TPreviewController::Show(TLook look) {
    FLook = look;
    FOutputs.show(look);
}

void TPreviewController::Selected(TImageListItem *entry) {
    FPendingImage = entry;
    FSelectTime = Now();
    Arm();
}

void TPreviewController::Arm() {
    FTimer.Stop();
    if (!FPendingImage || FTicket != TDecodeService::kNoTicket) return;
    const double wait = std::clamp(kPreviewDelaySeconds - SecondsSince(FSelectTime), 0.0, kPreviewDelaySeconds);
    FTimer.Start(qint64((wait + kDueMarginSeconds) * 1e9));
}

void TPreviewController::Removed(TImageListItem *entry) {
    if (!entry) return;
    if (entry == FPendingImage) {
        FPendingImage = nullptr;
        FTimer.Stop();
    }
    if (entry == FTestSplashImage) FTestSplashImage = nullptr;
    if (entry == FPreviewImage) {
        FPreviewImage = nullptr;
        Show(TLook::Hidden);
    }
}

void TPreviewController::Step() {
    if (!FPendingImage || FTicket != TDecodeService::kNoTicket) return;
    ++FSteps;
    // A clock set back (the end of summer time) would otherwise hold the
    // selection back until it had caught up again: it counts from now.
    if (SecondsSince(FSelectTime) < 0) FSelectTime = Now();
    if (SecondsSince(FSelectTime) < kPreviewDelaySeconds) {
        Arm();
        return;
    }
    FTimer.Stop();
    FPreviewImage = std::exchange(FPendingImage, nullptr);
    // Until its picture comes, the one on the screen is the last entry's: it
    // is greyed, and "Test Splash" waits, since it would splash the new one.
    Show(FPreviewImage->IsValid() && FLook != TLook::Hidden ? TLook::Waiting : TLook::Hidden);
    // Decoded on a worker: a big photo would stall the window.
    ++FDecodes;
    FTicket = FDecoder.Decode({std::string(FPreviewImage->FileName()), FBox, nullptr, FOutputs.thumbnails},
                              [this](const TDecodeService::TResult &result) { Decoded(result); });
}

void TPreviewController::Decoded(const TDecodeService::TResult &result) {
    if (result.ticket != FTicket) return;
    FTicket = TDecodeService::kNoTicket;
    // A selection made meanwhile waited for this decode to end.
    Arm();
    // The entry may have been removed, or another one previewed, meanwhile.
    if (!FPreviewImage || FPreviewImage->FileName() != result.path) return;
    if (!result.picture) {
        FPreviewImage->NoteDecodeFailed();
        Show(TLook::Hidden);
        return;
    }
    // Only a decode of the file itself says that the file decodes.
    if (result.fromThumbnail)
        ++FThumbnailPreviews;
    else
        FPreviewImage->NoteDecoded();
    FDecodedSize = result.decoded;
    FOutputs.paint(result.fitted);
    Show(TLook::Shown);
}

// The preview holds only a small copy, so the picture is decoded on a worker,
// fitted to the splash's area, and splashed when it is ready. A click meanwhile
// starts nothing more.
void TPreviewController::TestSplash(QSize box) {
    if (!FPreviewImage || !IsShown() || IsTestSplashPending()) return;
    FTestSplashImage = FPreviewImage;
    ++FTestSplashDecodes;
    FTestTicket = FDecoder.Decode({std::string(FPreviewImage->FileName()), box, FOutputs.prepare},
                                  [this](const TDecodeService::TResult &result) { TestSplashDecoded(result); });
}

void TPreviewController::TestSplashDecoded(const TDecodeService::TResult &result) {
    if (result.ticket != FTestTicket) return;
    FTestTicket = TDecodeService::kNoTicket;
    // Splashed only while the preview still shows the picture clicked for: it
    // may have been removed, or another one previewed, meanwhile.
    TImageListItem *clicked = std::exchange(FTestSplashImage, nullptr);
    const bool stillPreviewed = clicked && clicked == FPreviewImage;
    if (!result.picture) {
        // Found again by its path: the entry clicked for may be gone.
        if (TImageListItem *entry = FOutputs.catalogue()->Find(result.path)) entry->NoteDecodeFailed();
        // The picture can no longer be decoded, so it is no longer previewed.
        if (stillPreviewed) Show(TLook::Hidden);
        return;
    }
    if (stillPreviewed && IsShown()) FOutputs.splash(*result.picture);
}
