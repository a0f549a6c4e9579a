#include "uImageView.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QPixmap>
#include <cmath>

#include "ui_uImageView.h"

TfmImageView::TfmImageView() : QWidget(nullptr), ui(std::make_unique<Ui::fmImageView>()) {
    ui->setupUi(this);
    // A normal top-level window (so it gets a taskbar button) with a system menu,
    // a minimise and a close button, but no maximise: its size is the picture's.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setAttribute(Qt::WA_DeleteOnClose);
}

TfmImageView::~TfmImageView() = default;

bool TfmImageView::LoadImage(const std::string &fileName, const QImage &image, const std::string &dimension) {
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
