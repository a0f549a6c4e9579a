// The open view windows: at most one per picture file (paths compared exactly,
// letter case included), all with one opacity, closed one by one or all at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Udecodeservice.h"
#include "Usortedstringlist.h"

class TfmImageView;
class TPictureSource;
class QWidget;

class TImagesViewer {
public:
    // pictures and decoder are borrowed and must outlive the viewer; owner, when
    // given, is the window the views are opened from (TfmImageView) and must
    // outlive them too.
    TImagesViewer(TPictureSource &pictures, TDecodeService &decoder, QWidget *owner = nullptr);
    TImagesViewer(const TImagesViewer &) = delete;
    TImagesViewer &operator=(const TImagesViewer &) = delete;

    // A registered window's user closed it: drops its entry (the window deletes itself).
    virtual void ViewClosed(TfmImageView *view);
    // Closes every window.
    virtual ~TImagesViewer();
    // Shows the file's window, raising it when it is open already; otherwise
    // the picture is decoded on a worker, fitted into the work area when it is
    // larger, and its window opens when it arrives (none when it does not
    // decode). False when the file is not in the list.
    virtual bool ShowImage(const std::string &fileName);
    // A picture asked for is still being decoded.
    bool IsOpening(const std::string &fileName) const { return FOpening.count(fileName) != 0; }
    virtual void CloseImage(const std::string &fileName);
    // Destroys every window and the register; pictures still being decoded open none.
    virtual void CloseAll();
    virtual TfmImageView *FindView(const std::string &fileName);
    virtual TSortedStringList<TfmImageView> &GetViewList();
    virtual int32_t GetAlpha();
    // The opacity (its low 8 bits) of every open window and of those opened later.
    virtual void SetAlpha(int32_t alpha);
    virtual int GetCount();
    // The window at index of the register, in path order.
    virtual TfmImageView *GetView(int index);

    // Called with each window once it is shown.
    std::function<void(TfmImageView *)> OnViewShown;

private:
    void PictureDecoded(const TDecodeService::TResult &result);
    void CancelOpening();
    static void SetOpacity(TfmImageView *view, int32_t alpha);
    // Destroys a window without letting it call back.
    static void DestroyView(TfmImageView *view);

    TPictureSource &FPictures;
    TDecodeService &FDecoder;
    QWidget *FOwner;
    // Path -> the ticket of its picture being decoded.
    std::map<std::string, TDecodeService::TTicket> FOpening;
    // Path -> window. The windows are owned here; one the user closes deletes
    // itself after ViewClosed has dropped it.
    std::unique_ptr<TSortedStringList<TfmImageView>> FViewList;
    int32_t FAlpha = 255;
};
