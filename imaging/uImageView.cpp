#include "uImageView.h"

#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <QPixmap>
#include <cmath>

#include "Ugraphics.h"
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

namespace {
const QScreen *ScreenOf(const QWidget *owner) {
    return owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
}
}  // namespace

QRect TfmImageView::ClientRoom(const QWidget *owner, QMargins frame) {
    const QScreen *screen = ScreenOf(owner);
    if (!screen) return QRect();
    // A view window is framed as its owner is; its own frame is mostly not
    // known before it is shown.
    if (owner && owner->isVisible()) {
        const QRect outer = owner->frameGeometry(), client = owner->geometry();
        if (outer.contains(client) && outer != client)
            frame = QMargins(client.left() - outer.left(), client.top() - outer.top(),
                             outer.right() - client.right(), outer.bottom() - client.bottom());
    }
    return screen->availableGeometry().marginsRemoved(frame);
}

QSize TfmImageView::PictureBox(const QWidget *owner) {
    const QRect room = ClientRoom(owner);
    if (room.isEmpty()) return QSize();
    const qreal ratio = ScreenOf(owner)->devicePixelRatio();
    return QSize(int(room.width() * ratio), int(room.height() * ratio));
}

bool TfmImageView::LoadImage(const std::string &fileName, const QImage &image, const std::string &dimension,
                             bool scaledDown) {
    if (!FFileName.empty() || fileName.empty()) return false;
    FFileName = fileName;
    if (image.isNull()) return false;
    winId();  // a window of its own, which may know its frame already
    const QRect room = ClientRoom(FOwner, windowHandle() ? windowHandle()->frameMargins() : QMargins());
    // Sized in device pixels: on a scaled screen the window is made smaller in
    // logical units so that the picture is still not scaled.
    const qreal ratio = devicePixelRatioF();
    const QSize deviceRoom(int(room.width() * ratio), int(room.height() * ratio));
    // Decoded for a room that left out a frame known only now: scaled down the
    // last few pixels here.
    const bool tooLarge = !room.isEmpty() && deviceRoom.expandedTo(image.size()) != deviceRoom;
    QPixmap pixmap = QPixmap::fromImage(tooLarge ? ScaleDownTo(image, FittedSize(image.size(), deviceRoom)) : image);
    pixmap.setDevicePixelRatio(ratio);
    ui->img->setPixmap(pixmap);
    setFixedSize(int(std::ceil(pixmap.width() / ratio)), int(std::ceil(pixmap.height() / ratio)));
    if (scaledDown || tooLarge) {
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
