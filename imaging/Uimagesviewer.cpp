#include "Uimagesviewer.h"

#include "uImageView.h"

TImagesViewer::TImagesViewer(TPictureSource &pictures, QWidget *owner) : FPictures(pictures), FOwner(owner) {}

TImagesViewer::~TImagesViewer() { CloseAll(); }

TSortedStringList<TfmImageView> &TImagesViewer::GetViewList() {
    if (!FViewList) FViewList = CreateSortedStringList<TfmImageView>(true);
    return *FViewList;
}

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
    std::unique_ptr<TfmImageView> view = std::make_unique<TfmImageView>(&FPictures, FOwner);
    if (!view->LoadImage(fileName)) return false;
    TfmImageView *shown = view.release();  // from here on it is in the register
    shown->OnViewClose = [this](TfmImageView *closed) { ViewClosed(closed); };
    GetViewList().Add(fileName, shown);
    SetOpacity(shown, GetAlpha());
    shown->show();
    return true;
}

void TImagesViewer::CloseImage(const std::string &fileName) {
    TSortedStringList<TfmImageView> &list = GetViewList();
    const int index = FindStringIndex(list, fileName);
    if (index < 0) return;
    DestroyView(list.Objects(index));
    list.Delete(index);
}

void TImagesViewer::CloseAll() {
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
    view->setWindowOpacity((alpha & 0xFF) / 255.0);
}

void TImagesViewer::DestroyView(TfmImageView *view) {
    view->OnViewClose = nullptr;
    delete view;
}
