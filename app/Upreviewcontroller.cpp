#include "Upreviewcontroller.h"

#include <utility>

#include "Uimageslist.h"

namespace {
// The selection must stay this long before its picture is decoded.
constexpr double kPreviewDelaySeconds = 0.3;
}  // namespace

TPreviewController::TPreviewController(TOutputs outputs, TDecodeService &decoder, QSize box)
    : FOutputs(std::move(outputs)), FDecoder(decoder), FBox(box) {}

TPreviewController::~TPreviewController() {
    FDecoder.Cancel(FTicket);
    FDecoder.Cancel(FTestTicket);
}

void TPreviewController::Show(bool visible) {
    FShown = visible;
    FOutputs.setVisible(visible);
}

void TPreviewController::Selected(TImageListItem *entry) {
    FPendingImage = entry;
    FSelectTime = Now();
}

void TPreviewController::Removed(TImageListItem *entry) {
    if (!entry) return;
    if (entry == FPendingImage) FPendingImage = nullptr;
    if (entry == FTestSplashImage) FTestSplashImage = nullptr;
    if (entry == FPreviewImage) {
        FPreviewImage = nullptr;
        Show(false);
    }
}

void TPreviewController::Step() {
    if (!FPendingImage || SecondsSince(FSelectTime) < kPreviewDelaySeconds || FTicket != TDecodeService::kNoTicket)
        return;
    FPreviewImage = std::exchange(FPendingImage, nullptr);
    Show(FPreviewImage->IsValid());
    // Decoded on a worker: a big photo would stall the window.
    ++FDecodes;
    FTicket = FDecoder.Decode({FPreviewImage->FileName, FBox, nullptr},
                              [this](const TDecodeService::TResult &result) { Decoded(result); });
}

void TPreviewController::Decoded(const TDecodeService::TResult &result) {
    if (result.ticket != FTicket) return;
    FTicket = TDecodeService::kNoTicket;
    // The entry may have been removed, or another one previewed, meanwhile.
    if (!FPreviewImage || FPreviewImage->FileName != result.path) return;
    if (!result.picture) {
        FPreviewImage->NoteDecodeFailed();
        Show(false);
        return;
    }
    FPreviewImage->NoteDecoded();
    FDecodedSize = result.decoded;
    FOutputs.paint(result.fitted);
    Show(true);
}

// The preview holds only a small copy, so the picture is decoded on a worker,
// fitted to the splash's area, and splashed when it is ready. A click meanwhile
// starts nothing more.
void TPreviewController::TestSplash(QSize box) {
    if (!FPreviewImage || !FShown || IsTestSplashPending()) return;
    FTestSplashImage = FPreviewImage;
    ++FTestSplashDecodes;
    FTestTicket = FDecoder.Decode({FPreviewImage->FileName, box, FOutputs.prepare},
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
        if (stillPreviewed) Show(false);
        return;
    }
    if (stillPreviewed && FShown) FOutputs.splash(*result.picture);
}
