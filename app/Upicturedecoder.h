// Decodes one picture file at a time on a worker thread and hands the picture to
// the GUI thread, so a 100-megapixel photo does not freeze the program. The
// worker gets its own copy of the path and nothing else: nothing it uses can be
// freed under it, whatever happens to the catalogue meanwhile.
#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSize>
#include <functional>
#include <memory>
#include <string>

class TGraphic;

class TPictureDecoder : public QObject {
    Q_OBJECT
public:
    // path, and the picture (lent for the call) or none when the file does not decode.
    using TDecoded = std::function<void(const std::string &path, const TGraphic *picture)>;

    // What the worker does to the decoded pixels before it hands them over
    // (turning them into the format they are shown in); called on the worker.
    using TPrepare = QImage (*)(QImage);

    // With a non-empty fitInto, every decode is for showing within that size:
    // the worker decodes the picture only as large as fitting it needs and
    // scales it down to exactly its fitted size (never up), so the GUI thread
    // does not scale either (TImageListItem::CreateFittedGraphic).
    explicit TPictureDecoder(TDecoded onDecoded, TPrepare prepare = nullptr, QSize fitInto = QSize(),
                             QObject *parent = nullptr);
    // A decode still in flight finishes on its worker; its picture is then freed unseen.
    ~TPictureDecoder() override;

    // Starts decoding the file the way a catalogue entry does; false (nothing
    // started) while another decode is in flight.
    bool Start(const std::string &path) { return Start(path, FFitInto); }
    // The same, fitted into box for this decode (an empty box: the whole picture).
    bool Start(const std::string &path, QSize box);
    // True from Start until the result has been handed over.
    bool IsBusy() const { return FBusy; }

private:
    void Finished();

    TDecoded FOnDecoded;
    TPrepare FPrepare;
    QSize FFitInto;
    QFutureWatcher<std::shared_ptr<TGraphic>> FWatcher;
    std::string FPath;
    bool FBusy = false;
};
