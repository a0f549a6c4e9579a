// A window to drag files from, as a file manager would (XDND with text/uri-list):
//   drag_source <file or folder>...
// A press on the window starts dragging the paths; prints "DRAGGED <action>"
// when the drag ends.
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {
class TDragSource : public QWidget {
public:
    explicit TDragSource(QList<QUrl> urls) : FUrls(std::move(urls)) {}

protected:
    void mousePressEvent(QMouseEvent *) override {
        auto *data = new QMimeData;
        data->setUrls(FUrls);
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("DRAGGED %d\n", int(action));
        std::fflush(stdout);
    }

private:
    QList<QUrl> FUrls;
};
}  // namespace

int main(int argc, char **argv) {
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i) urls.push_back(QUrl::fromLocalFile(QFile::decodeName(argv[i])));
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    TDragSource source(urls);
    source.setWindowTitle("drag source");
    source.resize(160, 100);
    source.move(60, 560);
    source.show();
    return app.exec();
}
