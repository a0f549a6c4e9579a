// A window showing one picture of the list at its natural size: one picture
// pixel on one screen pixel, the path and the dimension in its caption, closed
// by Esc, with a taskbar button of its own and the program's opacity. A picture
// larger than the screen's work area is shown scaled down to fit it, frame and
// title bar included, and is decoded at that size.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace Ui {
class fmImageView;
}

class TfmImageView : public QWidget {
    Q_OBJECT
public:
    // The window has no parent widget: it is a top-level window of its own.
    // Given, owner is the window it is opened from and must outlive it: it
    // opens on owner's screen and stands above it (as high as owner, which may
    // stay above other programs' windows).
    explicit TfmImageView(QWidget *owner = nullptr);
    ~TfmImageView() override;

    // Shows picture, the file's decoded picture, and fits the window to it, its
    // caption the path and the dimension; false when the window already shows
    // one, or there is none to show. A picture scaled down to fit PictureBox
    // is shown centred in the work area.
    virtual bool LoadImage(const std::string &fileName, const QImage &picture, const std::string &dimension,
                           bool scaledDown = false);

    // The room for a view window's client area on owner's screen (the primary
    // one without an owner), in logical pixels: the work area less the frame
    // the window manager gives owner, as it will give a view window, or less
    // frame while owner shows none.
    static QRect ClientRoom(const QWidget *owner, QMargins frame = QMargins());
    // The same in device pixels: the box a picture is decoded to fit so that
    // its window is whole on the screen. Empty when there is no screen.
    static QSize PictureBox(const QWidget *owner);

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
    std::unique_ptr<Ui::fmImageView> ui;
    QWidget *FOwner;
    std::string FFileName;
};
