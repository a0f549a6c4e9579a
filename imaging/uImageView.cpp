#include "uImageView.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QKeyEvent>
#include <QPixmap>
#include <cmath>

#include "Upicturesource.h"
#include "ui_uImageView.h"

TfmImageView::TfmImageView(TPictureSource *pictures, QWidget *owner)
    : QWidget(nullptr), ui(std::make_unique<Ui::fmImageView>()), FPictures(pictures), FOwner(owner) {
    ui->setupUi(this);
    // A normal top-level window (so it gets a taskbar button) with a system menu,
    // a minimise and a close button, but no maximise: its size is the picture's.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // As high as the window it is opened from, which may stay above other
    // programs' windows: among those the newer one comes up in front. (Qt
    // writes no transient hint for a normal window with a taskbar button.)
    if (FOwner && (FOwner->windowFlags() & Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint);
}

TfmImageView::~TfmImageView() = default;

QRect TfmImageView::ClientRoom(QMargins &frame) const {
    frame = QMargins();
    const QScreen *screen = FOwner ? FOwner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return QRect();
    // The window manager frames this window as it frames the owner: before the
    // window is shown its own frame is mostly not known yet.
    if (FOwner && FOwner->isVisible()) {
        const QRect outer = FOwner->frameGeometry(), client = FOwner->geometry();
        if (outer.contains(client))
            frame = QMargins(client.left() - outer.left(), client.top() - outer.top(),
                             outer.right() - client.right(), outer.bottom() - client.bottom());
    }
    if (frame.isNull() && windowHandle()) frame = windowHandle()->frameMargins();
    return screen->availableGeometry().marginsRemoved(frame);
}

bool TfmImageView::LoadImage(const std::string &fileName) {
    if (!FFileName.empty() || fileName.empty()) return false;
    FFileName = fileName;
    winId();  // a window of its own, which may know its frame already
    QMargins frame;
    const QRect room = ClientRoom(frame);
    // Sized in device pixels: on a scaled screen the window is made smaller in
    // logical units so that the picture is still not scaled.
    const qreal ratio = devicePixelRatioF();
    const QSize box = room.isEmpty() ? QSize() : QSize(int(room.width() * ratio), int(room.height() * ratio));
    std::string dimension;
    std::unique_ptr<TGraphic> picture = FPictures ? FPictures->DecodeListed(fileName, dimension, box) : nullptr;
    if (!picture) return false;
    const bool fitted = picture->NaturalSize() != QSize(picture->Width(), picture->Height());
    QImage image = picture->ToImage();
    picture.reset();
    if (image.isNull()) return false;
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    ui->img->setPixmap(pixmap);
    setFixedSize(int(std::ceil(pixmap.width() / ratio)), int(std::ceil(pixmap.height() / ratio)));
    if (fitted) {
        // Nearly as large as the work area: centred in it, so the frame, title
        // bar and close button are on the screen wherever the window manager
        // would have put it.
        const QPoint corner(room.x() + (room.width() - width()) / 2, room.y() + (room.height() - height()) / 2);
        setGeometry(QRect(corner, size()));
    }
    setWindowTitle(QFile::decodeName(QByteArray::fromStdString(FFileName)) + "[" +
                   QString::fromLatin1(dimension.c_str()) + "]");
    return true;
}

QImage TfmImageView::Picture() const { return ui->img->pixmap().toImage(); }

void TfmImageView::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfmImageView::closeEvent(QCloseEvent *event) {
    if (OnViewClose) OnViewClose(this);
    event->accept();
}
