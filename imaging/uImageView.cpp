#include "uImageView.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QPixmap>
#include <cmath>

#include "ui_uImageView.h"

TfmImageView::TfmImageView(QWidget *owner)
    : QWidget(nullptr), ui(std::make_unique<Ui::fmImageView>()), FOwner(owner) {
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
    if (FOwner && (FOwner->windowFlags() & Qt::WindowStaysOnTopHint)) setWindowFlag(Qt::WindowStaysOnTopHint);
}

TfmImageView::~TfmImageView() = default;

QRect TfmImageView::ClientRoom(const QWidget *owner) {
    const QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) return QRect();
    // A view window is framed as its owner is; its own frame is not known
    // before it is shown.
    QMargins frame;
    if (owner && owner->isVisible()) {
        const QRect outer = owner->frameGeometry(), client = owner->geometry();
        if (outer.contains(client))
            frame = QMargins(client.left() - outer.left(), client.top() - outer.top(),
                             outer.right() - client.right(), outer.bottom() - client.bottom());
    }
    return screen->availableGeometry().marginsRemoved(frame);
}

QSize TfmImageView::PictureBox(const QWidget *owner) {
    const QRect room = ClientRoom(owner);
    if (room.isEmpty()) return QSize();
    const QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const qreal ratio = screen->devicePixelRatio();
    return QSize(int(room.width() * ratio), int(room.height() * ratio));
}

bool TfmImageView::LoadImage(const std::string &fileName, const QImage &image, const std::string &dimension,
                             bool scaledDown) {
    if (!FFileName.empty() || fileName.empty()) return false;
    FFileName = fileName;
    if (image.isNull()) return false;
    // Sized in device pixels: on a scaled screen the window is made smaller in
    // logical units so that the picture is still not scaled.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    ui->img->setPixmap(pixmap);
    setFixedSize(int(std::ceil(pixmap.width() / ratio)), int(std::ceil(pixmap.height() / ratio)));
    if (scaledDown) {
        // Nearly as large as the work area: centred in it, so the frame, title
        // bar and close button are on the screen wherever the window manager
        // would have put it.
        const QRect room = ClientRoom(FOwner);
        move(room.x() + (room.width() - width()) / 2, room.y() + (room.height() - height()) / 2);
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
