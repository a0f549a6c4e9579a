#include "Usingleinstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>

namespace {

const QByteArray ShowRequest = "show\n";
const QByteArray ShowAnswer = "ok\n";
// How long one request waits for its answer before the lock is tried again: a
// copy that is ending keeps its lock while it saves, and answers nothing.
constexpr int AnswerWaitMs = 1000;
// Between tries while the copy with the lock is not listening yet.
constexpr int RetryMs = 20;

}  // namespace

TSingleInstance::TSingleInstance(std::string folder) : FFolders{std::move(folder)} {}

TSingleInstance::TSingleInstance(std::vector<std::string> folders) : FFolders(std::move(folders)) {}

TSingleInstance::~TSingleInstance() = default;

std::vector<std::string> TSingleInstance::DefaultFolders() {
    std::vector<std::string> folders;
    // A runtime folder others may write to (or a file, after su without "-") is
    // nobody's private place: another user could hold the lock there first.
    const std::string runtime = UserRuntimeHome();
    if (!runtime.empty() && FolderIsPrivateToUser(runtime)) folders.push_back(runtime + "/halvorix");
    const std::string data = UserDataHome();
    if (!data.empty()) folders.push_back(data + "/halvorix");
    return folders;
}

TSingleInstance::TRole TSingleInstance::Claim(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    FFolder.clear();
    FFailure = "no folder for its lock is known";
    for (const std::string &folder : FFolders) {
        const TRole role = ClaimIn(folder, deadline);
        if (role != TRole::Unguarded) {
            FFolder = folder;
            FFailure.clear();
            return role;
        }
    }
    return TRole::Unguarded;
}

TSingleInstance::TRole TSingleInstance::ClaimIn(const std::string &folder, const QDeadlineTimer &deadline) {
    if (folder.empty()) return TRole::Unguarded;
    if (!MakeDirectories(folder)) {
        FFailure = folder + ": " + LastFileError();
        return TRole::Unguarded;
    }
    if (!FolderIsPrivateToUser(folder)) {
        FFailure = folder + ": another user owns it, or others may write to it";
        return TRole::Unguarded;
    }
#ifdef Q_OS_WIN
    // A pipe name, not a path: the same for every start of this user's program.
    FName = QStringLiteral("halvorix-") +
            QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(folder),
                                                         QCryptographicHash::Sha1).toHex());
#else
    // A socket in the user's private folder, which nobody else can reach.
    FName = QFile::decodeName(QByteArray::fromStdString(folder + "/socket"));
#endif
    const std::string lockPath = folder + "/lock";
    for (;;) {
        bool held = false;
        FLock = TryLockFile(lockPath, held);
        if (FLock) {
            if (Listen()) return TRole::First;
            // Without the socket later starts could not reach this copy; rather
            // than leave them waiting, this folder guards nobody.
            FFailure = QFile::encodeName(FName).toStdString() + ": " + FServer->errorString().toStdString();
            FServer.reset();
            FLock = TFileHandle();
            return TRole::Unguarded;
        }
        if (!held) {
            FFailure = lockPath + ": " + LastFileError();
            return TRole::Unguarded;
        }
        if (deadline.hasExpired()) return TRole::Silent;
        if (AskRunningCopy(int(std::min<qint64>(deadline.remainingTime(), AnswerWaitMs)))) return TRole::Handed;
        // The copy with the lock does not listen yet, or is ending.
        QThread::msleep(RetryMs);
    }
}

bool TSingleInstance::Listen() {
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, this is the only copy: a socket left there is a dead copy's.
    QLocalServer::removeServer(FName);
    if (!FServer->listen(FName)) return false;  // the caller tells why, then lets it go
    connect(FServer.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = FServer->nextPendingConnection()) Serve(socket);
    });
    // An ending copy takes no more requests; a start meanwhile waits for its lock.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (FServer) FServer->close();
        });
    return true;
}

void TSingleInstance::Serve(QLocalSocket *socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            // Anything but a short request line is not ours.
            if (socket->bytesAvailable() > ShowRequest.size()) socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(ShowRequest.size() + 1);
        if (line != ShowRequest) {
            socket->abort();
            return;
        }
        socket->write(ShowAnswer);
        socket->flush();
        socket->disconnectFromServer();
        emit showRequested();
    });
}

bool TSingleInstance::AskRunningCopy(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(FName);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) return false;
    socket.write(ShowRequest);
    if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) return false;
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) return false;
        answer += socket.readAll();
    }
    return answer == ShowAnswer;
}
