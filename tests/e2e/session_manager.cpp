// A small X session manager (XSMP over ICE, local sockets only) that a test
// drives line by line, so a program's answers to a desktop session's end can be
// watched. It accepts one client at a time and authenticates it with
// MIT-MAGIC-COOKIE-1 cookies written to the file $ICEAUTHORITY names.
//
// Standard output, one line each:
//   LISTEN ids            the network ids for SESSION_MANAGER
//   REGISTERED id         a client registered and answered the save every new
//                         client is asked for
//   PROPERTY name value.. the client set a property (values joined by spaces)
//   DONE 0|1              the client finished a save (1: success)
//   INTERACT dialog       the client asked to interact (0 errors, 1 normal); it was let
//   INTERACTDONE 0|1      the client ended its interaction (1: cancel the shutdown)
//   PHASE2                the client asked for a second save phase; it was given
//   SAVEREQUEST           the client asked for a save itself
//   CLOSED                the client's connection closed
//   ERROR text            a command could not be carried out
// Standard input, one command a line:
//   save SHUTDOWN STYLE FAST [TYPE]  SaveYourself: SHUTDOWN and FAST 0 or 1,
//                                    STYLE none|errors|any, TYPE local|global|both (both)
//   die                              Die
//   cancel                           ShutdownCancelled
//   quit                             ends the session manager
// A checkpoint (a save without shutdown) ends with SaveComplete once the client
// is done, as the protocol asks.
#include <X11/SM/SMlib.h>
// After SMlib.h, which brings the X types ICEutil.h uses.
#include <X11/ICE/ICEutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern "C" int _IceTransNoListen(const char *protocol);

namespace {

struct Client {
    std::string id;
    SmsConn sms = nullptr;
    IceConn ice = nullptr;
    bool registered = false;
    bool firstSave = false;  // the save every new client gets after registering
    bool shutdownSave = false;
};

Client gClient;
std::vector<IceListenObj> gListeners;
volatile sig_atomic_t gStop = 0;  // "quit", or SIGTERM from a test cleaning up

void Stop(int) { gStop = 1; }

void Say(const std::string &line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void Forget() {
    if (!gClient.sms && !gClient.ice) return;
    if (gClient.sms) SmsCleanUp(gClient.sms);
    if (gClient.ice) {
        IceSetShutdownNegotiation(gClient.ice, False);
        IceCloseConnection(gClient.ice);
    }
    gClient = Client{};
    Say("CLOSED");
}

Status RegisterClient(SmsConn sms, SmPointer, char *previousId) {
    char *id = SmsGenerateClientID(sms);
    if (!id) return 0;
    gClient.id = id;
    SmsRegisterClientReply(sms, id);
    std::free(id);
    if (previousId) std::free(previousId);
    gClient.registered = true;
    // A client new to the session is asked for a local save at once.
    gClient.firstSave = true;
    SmsSaveYourself(sms, SmSaveLocal, False, SmInteractStyleNone, False);
    return 1;
}

void InteractRequest(SmsConn sms, SmPointer, int dialogType) {
    Say("INTERACT " + std::to_string(dialogType));
    SmsInteract(sms);
}

void InteractDone(SmsConn, SmPointer, Bool cancelShutdown) {
    Say("INTERACTDONE " + std::to_string(cancelShutdown ? 1 : 0));
}

void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) { Say("SAVEREQUEST"); }

void SaveYourselfPhase2Request(SmsConn sms, SmPointer) {
    Say("PHASE2");
    SmsSaveYourselfPhase2(sms);
}

void SaveYourselfDone(SmsConn sms, SmPointer, Bool success) {
    if (gClient.firstSave) {
        gClient.firstSave = false;
        SmsSaveComplete(sms);
        Say("REGISTERED " + gClient.id + (success ? "" : " (its first save failed)"));
        return;
    }
    Say("DONE " + std::to_string(success ? 1 : 0));
    if (!gClient.shutdownSave) SmsSaveComplete(sms);
}

void CloseConnection(SmsConn, SmPointer, int count, char **reasons) {
    SmFreeReasons(count, reasons);
    Forget();
}

void SetProperties(SmsConn, SmPointer, int count, SmProp **props) {
    for (int i = 0; i < count; ++i) {
        std::string line = std::string("PROPERTY ") + props[i]->name;
        for (int v = 0; v < props[i]->num_vals; ++v) {
            const auto &value = props[i]->vals[v];
            if (std::strcmp(props[i]->type, SmCARD8) == 0)
                line += " " + std::to_string(value.length ? *static_cast<unsigned char *>(value.value) : 0);
            else
                line += " " + std::string(static_cast<char *>(value.value), value.length);
        }
        Say(line);
        SmFreeProperty(props[i]);
    }
    std::free(props);
}

void DeleteProperties(SmsConn, SmPointer, int count, char **names) {
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
}

void GetProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

Status NewClient(SmsConn sms, SmPointer, unsigned long *mask, SmsCallbacks *cb, char **failureReason) {
    if (gClient.sms) {
        const char reason[] = "this session manager takes one client";
        *failureReason = static_cast<char *>(std::malloc(sizeof reason));
        std::memcpy(*failureReason, reason, sizeof reason);
        return 0;
    }
    gClient.sms = sms;
    gClient.ice = SmsGetIceConnection(sms);
    std::memset(cb, 0, sizeof *cb);
    cb->register_client.callback = RegisterClient;
    cb->interact_request.callback = InteractRequest;
    cb->interact_done.callback = InteractDone;
    cb->save_yourself_request.callback = SaveYourselfRequest;
    cb->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
    cb->save_yourself_done.callback = SaveYourselfDone;
    cb->close_connection.callback = CloseConnection;
    cb->set_properties.callback = SetProperties;
    cb->delete_properties.callback = DeleteProperties;
    cb->get_properties.callback = GetProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    return 1;
}

Bool RefuseHostBased(char *) { return False; }

// No exit on a broken connection: the poll loop sees it and forgets the client.
void QuietIoError(IceConn) {}

// One cookie for ICE and one for XSMP on every network id, in the authority
// file and in libICE's table of what it accepts.
bool SetUpAuthentication() {
    const char *file = IceAuthFileName();
    umask(077);  // the cookies are for this user only
    if (!file || IceLockAuthFile(file, 10, 2, 600) != IceAuthLockSuccess) return false;
    FILE *out = std::fopen(file, "a");
    bool ok = out != nullptr;
    std::vector<IceAuthDataEntry> entries;
    std::vector<char *> made;
    for (IceListenObj listener : gListeners) {
        char *networkId = IceGetListenConnectionString(listener);
        made.push_back(networkId);
        for (const char *protocol : {"ICE", "XSMP"}) {
            char *cookie = IceGenerateMagicCookie(16);
            made.push_back(cookie);
            IceAuthFileEntry fileEntry{};
            fileEntry.protocol_name = const_cast<char *>(protocol);
            fileEntry.network_id = networkId;
            fileEntry.auth_name = const_cast<char *>("MIT-MAGIC-COOKIE-1");
            fileEntry.auth_data_length = 16;
            fileEntry.auth_data = cookie;
            if (out && !IceWriteAuthFileEntry(out, &fileEntry)) ok = false;
            IceAuthDataEntry entry{};
            entry.protocol_name = fileEntry.protocol_name;
            entry.network_id = networkId;
            entry.auth_name = fileEntry.auth_name;
            entry.auth_data_length = 16;
            entry.auth_data = cookie;
            entries.push_back(entry);
        }
        IceSetHostBasedAuthProc(listener, RefuseHostBased);
    }
    if (out && std::fclose(out) != 0) ok = false;
    IceUnlockAuthFile(file);
    IceSetPaAuthData(static_cast<int>(entries.size()), entries.data());  // libICE copies them
    for (char *text : made) std::free(text);
    return ok;
}

void Command(const std::string &line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb.empty()) return;
    if (verb == "quit") {
        gStop = 1;
        return;
    }
    if (!gClient.sms || !gClient.registered) {
        Say("ERROR no client");
        return;
    }
    if (verb == "save") {
        int shutdown = -1, fast = -1;
        std::string style, type = "both";
        words >> shutdown >> style >> fast;
        if (!(words >> type)) type = "both";
        const int interact = style == "none" ? SmInteractStyleNone
                             : style == "errors" ? SmInteractStyleErrors
                             : style == "any" ? SmInteractStyleAny
                                              : -1;
        const int saveType = type == "local" ? SmSaveLocal : type == "global" ? SmSaveGlobal
                             : type == "both" ? SmSaveBoth : -1;
        if ((shutdown != 0 && shutdown != 1) || (fast != 0 && fast != 1) || interact < 0 || saveType < 0) {
            Say("ERROR usage: save 0|1 none|errors|any 0|1 [local|global|both]");
            return;
        }
        gClient.shutdownSave = shutdown == 1;
        SmsSaveYourself(gClient.sms, saveType, shutdown, interact, fast);
    } else if (verb == "die") {
        SmsDie(gClient.sms);
    } else if (verb == "cancel") {
        gClient.shutdownSave = false;
        SmsShutdownCancelled(gClient.sms);
    } else {
        Say("ERROR unknown command " + verb);
    }
}

}  // namespace

int main() {
    char error[256] = "";
    IceSetIOErrorHandler(QuietIoError);
    if (!SmsInitialize("Halvorix-test", "1.0", NewClient, nullptr, RefuseHostBased, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    _IceTransNoListen("tcp");
    int count = 0;
    IceListenObj *listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count == 0) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    gListeners.assign(listeners, listeners + count);
    if (!SetUpAuthentication()) {
        std::fprintf(stderr, "cannot write the ICE authority file %s\n", IceAuthFileName());
        IceFreeListenObjs(count, listeners);
        return 1;
    }
    char *ids = IceComposeNetworkIdList(count, listeners);
    Say(std::string("LISTEN ") + ids);
    std::free(ids);

    // Ended by a signal, it still takes its sockets away.
    struct sigaction stop {};
    stop.sa_handler = Stop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

    std::string input;
    while (!gStop) {
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        for (IceListenObj listener : gListeners) fds.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
        if (gClient.ice) fds.push_back({IceConnectionNumber(gClient.ice), POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;

        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[512];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) break;  // the test went away
            input.append(buffer, static_cast<size_t>(n));
            for (size_t end; !gStop && (end = input.find('\n')) != std::string::npos;) {
                Command(input.substr(0, end));
                input.erase(0, end + 1);
            }
        }
        for (size_t i = 0; i < gListeners.size(); ++i) {
            if (!(fds[1 + i].revents & POLLIN)) continue;
            IceAcceptStatus status;
            IceConn ice = IceAcceptConnection(gListeners[i], &status);
            if (!ice) continue;
            // The connection's own setup is finished here, message by message.
            IceConnectStatus state;
            while ((state = IceConnectionStatus(ice)) == IceConnectPending)
                if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError) break;
            // One client at a time; its XSMP setup follows on the kept connection.
            if (state != IceConnectAccepted || gClient.ice) IceCloseConnection(ice);
            else gClient.ice = ice;
        }
        if (gClient.ice && fds.size() > 1 + gListeners.size() && (fds.back().revents & (POLLIN | POLLHUP | POLLERR))) {
            if (IceProcessMessages(gClient.ice, nullptr, nullptr) != IceProcessMessagesSuccess) Forget();
        }
    }
    Forget();
    IceFreeListenObjs(count, listeners);
    return 0;
}
