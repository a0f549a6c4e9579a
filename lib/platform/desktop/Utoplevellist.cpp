/*
 * Turns the compositor's events into answers about the active window. Connect opens the connection
 * and pumps ReadArrived until the sync callbacks show that the globals, then the windows, have
 * come or the wait runs out. Events are dispatched only inside ReadArrived, which the socket
 * notifier and the queries call; the static handlers it runs fill FToplevels. A handler never
 * closes the connection itself but sets FEnding, and ReadArrived calls Close once dispatching is
 * over. After that FDisplay is null and the queries answer false or 0.
 */
#include "Utoplevellist.h"

#include <QObject>
#include <QSocketNotifier>
#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

namespace {
// The compositor's first answer is waited for at most this long: a stalled
// compositor must not stall the program's start.
constexpr int kFirstAnswerMs = 250;
// Full-screen states came with version 2; what version 3 adds is not needed.
constexpr uint32_t kLeastVersion = 2;
// The highest version bound: a compositor offering 5 is bound at 3, one offering 2 at 2.
constexpr uint32_t kVersion = 3;
}  // namespace

// One window of the list. Its state comes in parts, in force at "done".
struct TToplevelList::TToplevel {
    TToplevelList *list = nullptr;
    zwlr_foreign_toplevel_handle_v1 *handle = nullptr;
    uint64_t id = 0;
    bool activated = false;
    bool fullScreen = false;
    // Collected by OnState and copied by OnDone, so a query never sees half of a change.
    bool nextActivated = false;
    bool nextFullScreen = false;
    uint64_t activation = 0;  // the list's count when it was last activated

    // The array holds the whole set of states, not a difference, so both flags are cleared first:
    // an array with only the full-screen state leaves nextActivated false.
    static void OnState(void *data, zwlr_foreign_toplevel_handle_v1 *, wl_array *states) {
        auto *self = static_cast<TToplevel *>(data);
        self->nextActivated = self->nextFullScreen = false;
        const auto *state = static_cast<const uint32_t *>(states->data);
        for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
            if (state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) self->nextActivated = true;
            if (state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN) self->nextFullScreen = true;
        }
    }
    static void OnDone(void *data, zwlr_foreign_toplevel_handle_v1 *) {
        auto *self = static_cast<TToplevel *>(data);
        // Only the step from inactive to active takes a new number. If A is activated (1), then B
        // (2), a later "done" for A that leaves it active keeps 1, and B stays the latest.
        if (self->nextActivated && !self->activated) self->activation = ++self->list->FActivations;
        self->activated = self->nextActivated;
        self->fullScreen = self->nextFullScreen;
    }
    static void OnClosed(void *data, zwlr_foreign_toplevel_handle_v1 *handle) {
        auto *self = static_cast<TToplevel *>(data);
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        // This frees self, so nothing may use it afterwards. No loop over FToplevels is upset,
        // since the queries call ReadArrived before they start theirs.
        std::erase_if(self->list->FToplevels, [self](const auto &t) { return t.get() == self; });
    }
    static void OnTitle(void *, zwlr_foreign_toplevel_handle_v1 *, const char *) {}
    static void OnOutput(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
    static void OnParent(void *, zwlr_foreign_toplevel_handle_v1 *, zwlr_foreign_toplevel_handle_v1 *) {}
};

std::unique_ptr<TToplevelList> TToplevelList::Connect(const std::string &display) {
    if (display.empty()) return nullptr;
    wl_display *connection = wl_display_connect(display.c_str());
    if (!connection) return nullptr;
    std::unique_ptr<TToplevelList> list(new TToplevelList(connection));
    using Clock = std::chrono::steady_clock;
    // One deadline for all rounds: if the first took 100 ms, the next may wait about 150. When
    // time runs out the list is still returned, and later reads take in the late answer.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kFirstAnswerMs);
    while (list->FDisplay && !list->FAnswered) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        list->ReadArrived(int(left.count()));
    }
    return list;
}

TToplevelList::TToplevelList(wl_display *display) : FDisplay(display) {
    // Static because libwayland keeps the pointer to a listener, not a copy of it; the same holds
    // for the other listeners here.
    static const wl_registry_listener listener = {&OnGlobal, &OnGlobalRemove};
    FRegistry = wl_display_get_registry(FDisplay);
    wl_registry_add_listener(FRegistry, &listener, this);
    AskForAnswer();
    FNotifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(FDisplay), QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(), [this] { ReadArrived(0); });
}

TToplevelList::~TToplevelList() { Close(); }

// The compositor answers once it has sent everything asked for before.
void TToplevelList::AskForAnswer() {
    static const wl_callback_listener listener = {&OnAnswer};
    FAnswer = wl_display_sync(FDisplay);
    wl_callback_add_listener(FAnswer, &listener, this);
    wl_display_flush(FDisplay);
}

void TToplevelList::OnGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                             uint32_t version) {
    auto *self = static_cast<TToplevelList *>(data);
    // Only the first fitting global is bound. One at version 1 is passed over, which leaves
    // FManager null and ends the connection at the first answer.
    if (self->FManager || version < kLeastVersion ||
        std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
        return;
    self->FManager = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kVersion)));
    self->FManagerName = name;
    static const zwlr_foreign_toplevel_manager_v1_listener listener = {&OnToplevel, &OnFinished};
    zwlr_foreign_toplevel_manager_v1_add_listener(self->FManager, &listener, self);
}

void TToplevelList::OnGlobalRemove(void *data, wl_registry *, uint32_t name) {
    auto *self = static_cast<TToplevelList *>(data);
    if (self->FManager && name == self->FManagerName) self->FEnding = true;
}

// First every global is known; once the list is bound, a second answer follows
// the windows there already.
void TToplevelList::OnAnswer(void *data, wl_callback *callback, uint32_t) {
    auto *self = static_cast<TToplevelList *>(data);
    wl_callback_destroy(callback);
    self->FAnswer = nullptr;
    // Globals are handled before this callback, so the bind has already been requested and the
    // second sync is queued behind it. FListAsked keeps a third from being sent.
    if (self->FManager && !self->FListAsked) {
        self->FListAsked = true;
        self->AskForAnswer();
        return;
    }
    self->FAnswered = true;
    if (!self->FManager) self->FEnding = true;  // nothing to follow: the connection goes
}

void TToplevelList::OnToplevel(void *data, zwlr_foreign_toplevel_manager_v1 *,
                               zwlr_foreign_toplevel_handle_v1 *handle) {
    static const zwlr_foreign_toplevel_handle_v1_listener listener = {
        &TToplevel::OnTitle, &TToplevel::OnTitle,  &TToplevel::OnOutput, &TToplevel::OnOutput,
        &TToplevel::OnState, &TToplevel::OnDone,   &TToplevel::OnClosed, &TToplevel::OnParent,
    };
    auto *self = static_cast<TToplevelList *>(data);
    auto toplevel = std::make_unique<TToplevel>();
    toplevel->list = self;
    toplevel->handle = handle;
    toplevel->id = ++self->FLastId;
    // The handle's events carry this raw pointer, which stays valid when the vector grows because
    // the vector holds unique_ptrs.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, toplevel.get());
    self->FToplevels.push_back(std::move(toplevel));
}

void TToplevelList::OnFinished(void *data, zwlr_foreign_toplevel_manager_v1 *manager) {
    auto *self = static_cast<TToplevelList *>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(manager);  // the compositor has let it go
    self->FManager = nullptr;
    self->FEnding = true;
}

// Preparing to read fails while events are still queued, so these are dispatched first. With
// waitMs 0 the poll returns at once, and only what has already arrived is handled.
void TToplevelList::ReadArrived(int waitMs) {
    if (!FDisplay) return;
    bool failed = false;
    while (!failed && wl_display_prepare_read(FDisplay) != 0) failed = wl_display_dispatch_pending(FDisplay) < 0;
    if (!failed) {
        wl_display_flush(FDisplay);
        pollfd fd{wl_display_get_fd(FDisplay), POLLIN, 0};
        // A prepared read must end in either a read or a cancel; otherwise other readers of this
        // display would wait on it.
        if (::poll(&fd, 1, waitMs) > 0)
            failed = wl_display_read_events(FDisplay) < 0;  // also the compositor's hang-up
        else
            wl_display_cancel_read(FDisplay);
        if (!failed) failed = wl_display_dispatch_pending(FDisplay) < 0;
    }
    if (failed || FEnding)
        Close();
    else
        wl_display_flush(FDisplay);  // the closed windows' ends
}

// Does nothing the second time, so the destructor may follow an earlier close. The proxies go
// before the disconnect, which frees the display they belong to.
void TToplevelList::Close() {
    if (!FDisplay) return;
    FNotifier->setEnabled(false);  // its socket closes now
    for (const auto &toplevel : FToplevels) zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    FToplevels.clear();
    if (FManager) zwlr_foreign_toplevel_manager_v1_destroy(FManager);
    FManager = nullptr;
    if (FAnswer) wl_callback_destroy(FAnswer);
    FAnswer = nullptr;
    wl_registry_destroy(FRegistry);
    FRegistry = nullptr;
    wl_display_disconnect(FDisplay);
    FDisplay = nullptr;
}

// True from the bind on, even if the windows themselves have not arrived yet.
bool TToplevelList::Lists() {
    ReadArrived(0);
    return FManager != nullptr;
}

// The pointer holds only until the next ReadArrived, which may free the window.
TToplevelList::TToplevel *TToplevelList::Find(uint64_t id) {
    const auto it = std::find_if(FToplevels.begin(), FToplevels.end(), [id](const auto &t) { return t->id == id; });
    return it == FToplevels.end() ? nullptr : it->get();
}

// Where a compositor has windows activated on several seats, the one activated last.
uint64_t TToplevelList::Activated() {
    ReadArrived(0);
    const TToplevel *latest = nullptr;
    for (const auto &toplevel : FToplevels)
        if (toplevel->activated && (!latest || toplevel->activation > latest->activation)) latest = toplevel.get();
    return latest ? latest->id : 0;
}

bool TToplevelList::IsFullScreen(uint64_t toplevel) {
    // Read before Find: a "closed" handled here removes the window, and the answer is then false.
    ReadArrived(0);
    const TToplevel *found = Find(toplevel);
    return found && found->fullScreen;
}
