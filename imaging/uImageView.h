// A window showing one picture of the list at its natural size: one picture
// pixel on one screen pixel, the path and the dimension in its caption, closed
// by Esc, with a taskbar button of its own and the program's opacity. A picture
// larger than the screen's work area is shown scaled down to fit it, frame and
// title bar included, and is decoded at that size.
#pragma once

#include <QMargins>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class TPictureSource;
namespace Ui {
class fmImageView;
}

class TfmImageView : public QWidget {
    Q_OBJECT
public:
    // pictures is borrowed and must outlive the window. The window has no owner
    // widget: it is a top-level window of its own. Given, owner is the window it
    // is opened from: it opens on owner's screen and stands above it (as high as
    // owner, which may stay above other programs' windows), and owner's frame tells how large the
    // window manager's frame will be.
    explicit TfmImageView(TPictureSource *pictures, QWidget *owner = nullptr);
    ~TfmImageView() override;

    // Loads the picture of the list's entry for fileName, fitted into the work
    // area, and fits the window to it; false when the window already shows one, or the path is not in the
    // list, or the picture cannot be decoded.
    virtual bool LoadImage(const std::string &fileName);

    const std::string &FileName() const { return FFileName; }
    // The picture as shown (empty until loaded).
    QImage Picture() const;

    // Called with this window when the user closes it, just before it deletes
    // itself. Whoever destroys the window itself clears this first.
    std::function<void(TfmImageView *)> OnViewClose;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The room for the window's client area on its screen, in logical pixels:
    // the work area less the frame.
    QRect ClientRoom(QMargins &frame) const;

    std::unique_ptr<Ui::fmImageView> ui;
    TPictureSource *FPictures;
    QWidget *FOwner;
    std::string FFileName;
};
