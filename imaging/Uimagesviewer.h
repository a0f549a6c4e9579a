// The open view windows: at most one per picture file (paths compared exactly,
// letter case included), all with one opacity, closed one by one or all at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Usortedstringlist.h"

class TfmImageView;
class TPictureSource;
class QWidget;

class TImagesViewer {
public:
    // pictures is borrowed and must outlive the viewer and its windows; owner,
    // when given, is the window the views are opened from (TfmImageView) and
    // must outlive them too.
    explicit TImagesViewer(TPictureSource &pictures, QWidget *owner = nullptr);
    TImagesViewer(const TImagesViewer &) = delete;
    TImagesViewer &operator=(const TImagesViewer &) = delete;

    // A registered window's user closed it: drops its entry (the window deletes itself).
    virtual void ViewClosed(TfmImageView *view);
    // Closes every window.
    virtual ~TImagesViewer();
    // Shows the file's window, raising it when it is open already; false when
    // the picture cannot be shown (not in the list, or not decodable).
    virtual bool ShowImage(const std::string &fileName);
    virtual void CloseImage(const std::string &fileName);
    // Destroys every window and the register.
    virtual void CloseAll();
    virtual TfmImageView *FindView(const std::string &fileName);
    virtual TSortedStringList<TfmImageView> &GetViewList();
    virtual int32_t GetAlpha();
    // The opacity (its low 8 bits) of every open window and of those opened later.
    virtual void SetAlpha(int32_t alpha);
    virtual int GetCount();
    // The window at index of the register, in path order.
    virtual TfmImageView *GetView(int index);

private:
    static void SetOpacity(TfmImageView *view, int32_t alpha);
    // Destroys a window without letting it call back.
    static void DestroyView(TfmImageView *view);

    TPictureSource &FPictures;
    QWidget *FOwner;
    // Path -> window. The windows are owned here; one the user closes deletes
    // itself after ViewClosed has dropped it.
    std::unique_ptr<TSortedStringList<TfmImageView>> FViewList;
    int32_t FAlpha = 255;
};
