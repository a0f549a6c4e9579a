/*
 * Keeps the register of open picture windows and the table of pictures still being decoded for
 * one. A request raises an existing window, joins a decode already under way or starts a new one;
 * the window is built and registered only when the decoded picture comes back. Closing works on
 * both tables, so a cancelled request cannot open a window later.
 */
#include "Uimagesviewer.h"

#include "Ugraphics.h"
#include "Upicturesource.h"
#include "uImageView.h"

TImagesViewer::TImagesViewer(TPictureSource &pictures, TDecodeService &decoder, QWidget *owner)
    : FPictures(pictures), FDecoder(decoder), FOwner(owner) {}

TImagesViewer::~TImagesViewer() { CloseAll(); }

TSortedStringList<TfmImageView> &TImagesViewer::GetViewList() {
    if (!FViewList) FViewList = CreateSortedStringList<TfmImageView>(true);
    return *FViewList;
}

// Counts without creating the register, so closing a viewer that never showed anything does not
// build one.
int TImagesViewer::GetCount() { return FViewList ? FViewList->Count() : 0; }

TfmImageView *TImagesViewer::GetView(int index) { return GetViewList().Objects(index); }

TfmImageView *TImagesViewer::FindView(const std::string &fileName) {
    TSortedStringList<TfmImageView> &list = GetViewList();
    const int index = FindStringIndex(list, fileName);
    return index < 0 ? nullptr : list.Objects(index);
}

bool TImagesViewer::ShowImage(const std::string &fileName) {
    if (TfmImageView *view = FindView(fileName)) {
        view->raise();
        return true;
    }
    // A repeated request while the first is decoding starts no second decode and still counts as
    // shown.
    if (IsOpening(fileName)) return true;
    if (!FPictures.IsListed(fileName)) return false;
    FOpening[fileName] =
        FDecoder.Decode({fileName, TfmImageView::PictureBox(FOwner), nullptr}, [this](const TDecodeService::TResult &result) {
            PictureDecoded(result);
        });
    return true;
}

void TImagesViewer::PictureDecoded(const TDecodeService::TResult &result) {
    auto opening = FOpening.find(result.path);
    // Only the ticket on record for the path may open a window; a result from an earlier request
    // is dropped.
    if (opening == FOpening.end() || opening->second != result.ticket) return;
    FOpening.erase(opening);
    std::string dimension;
    if (!FPictures.PictureArrived(result.path, result.picture != nullptr, dimension)) return;
    // Without a screen to fit into, the picture came whole.
    const QImage picture = result.fitted.isNull() ? result.picture->ToImage() : result.fitted;
    auto view = std::make_unique<TfmImageView>(FOwner);
    // The last argument is true when the picture was scaled down: 6000x4000 held at 1500x1000
    // gives true, a small picture kept whole gives false.
    if (!view->LoadImage(result.path, picture, dimension, picture.size() != result.natural)) return;
    TfmImageView *shown = view.release();  // from here on it is in the register
    shown->OnViewClose = [this](TfmImageView *closed) { ViewClosed(closed); };
    GetViewList().Add(result.path, shown);
    SetOpacity(shown, GetAlpha());
    shown->show();
    if (OnViewShown) OnViewShown(shown);
}

void TImagesViewer::CancelOpening() {
    for (const auto &[path, ticket] : FOpening) FDecoder.Cancel(ticket);
    FOpening.clear();
}

void TImagesViewer::CloseImage(const std::string &fileName) {
    if (auto opening = FOpening.find(fileName); opening != FOpening.end()) {
        FDecoder.Cancel(opening->second);
        FOpening.erase(opening);
    }
    TSortedStringList<TfmImageView> &list = GetViewList();
    const int index = FindStringIndex(list, fileName);
    if (index < 0) return;
    // DestroyView clears the window's callback first, so ViewClosed cannot remove the entry and
    // index still fits the Delete below.
    DestroyView(list.Objects(index));
    list.Delete(index);
}

void TImagesViewer::CloseAll() {
    CancelOpening();
    // The entries stay in place during the loop, pointing at destroyed windows, until the register
    // is reset.
    for (int i = 0; i < GetCount(); ++i) DestroyView(GetView(i));
    FViewList.reset();
}

void TImagesViewer::ViewClosed(TfmImageView *view) {
    if (!view) return;
    TSortedStringList<TfmImageView> &list = GetViewList();
    const int index = FindStringIndex(list, view->FileName());
    if (index >= 0) list.Delete(index);
}

int32_t TImagesViewer::GetAlpha() { return FAlpha; }

void TImagesViewer::SetAlpha(int32_t alpha) {
    if (alpha == GetAlpha()) return;
    FAlpha = alpha;
    for (int i = 0; i < GetCount(); ++i) SetOpacity(GetView(i), alpha);
}

void TImagesViewer::SetOpacity(TfmImageView *view, int32_t alpha) {
    // Only the low byte counts: 255 gives 1.0, 128 about 0.5, and 256 wraps to 0.
    view->setWindowOpacity((alpha & 0xFF) / 255.0);
}

void TImagesViewer::DestroyView(TfmImageView *view) {
    view->OnViewClose = nullptr;
    delete view;
}
