// A window showing one picture of the list at its natural size: one picture
// pixel on one screen pixel, the path and the dimension in its caption, closed
// by Esc, with a taskbar button of its own and the program's opacity.
#pragma once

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
    // The window has no owner widget: it is a top-level window of its own.
    TfmImageView();
    ~TfmImageView() override;

    // Shows picture, the file's decoded picture, and fits the window to it, its
    // caption the path and the dimension; false when the window already shows
    // one, or there is none to show.
    virtual bool LoadImage(const std::string &fileName, const QImage &picture, const std::string &dimension);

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
    std::string FFileName;
};
