// A neighbour on the X server that announces system trays that are not
// there: it sends the MANAGER client message of _NET_SYSTEM_TRAY_S<screen> to
// the root window, as a tray that took the selection does.
//
//   tray_announcer announce WINDOW [COUNT]   COUNT announcements (default 1),
//                                            10 ms apart, naming WINDOW
//   tray_announcer claim WINDOW SECONDS      makes WINDOW the selection's
//                                            owner, announces it, and keeps it
//                                            so for SECONDS (a selection
//                                            reverts to none when the client
//                                            that set it disconnects)
//   tray_announcer churn COUNT               COUNT trays of its own, one after
//                                            another: each a new window that
//                                            takes the selection, announces
//                                            itself, docks nothing and goes
//                                            20 ms later
//
// WINDOW is a window id (decimal or 0x hex, 0 for none), "root", or "new" for
// a window the neighbour makes (a tray that takes no icon in). Prints
// "sent N" once the server has taken every message; exits 1 on an X failure,
// 2 on a wrong command line.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

void usage() {
    std::fprintf(stderr, "usage: tray_announcer announce WINDOW [COUNT]\n"
                         "       tray_announcer claim WINDOW SECONDS\n"
                         "       tray_announcer churn COUNT\n");
}

long positive(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 ? value : 0;
}

class Neighbour {
public:
    Neighbour() : connection_(xcb_connect(nullptr, &screenNumber_)) {}

    bool connect() {
        if (xcb_connection_has_error(connection_.get()) != 0) {
            std::fprintf(stderr, "tray_announcer: cannot connect to the X server\n");
            return false;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
        for (int i = 0; i < screenNumber_ && screens.rem > 0; ++i) {
            xcb_screen_next(&screens);
        }
        if (screens.rem == 0) {
            std::fprintf(stderr, "tray_announcer: no screen %d\n", screenNumber_);
            return false;
        }
        root_ = screens.data->root;
        selection_ = atomOf("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber_));
        manager_ = atomOf("MANAGER");
        if (selection_ == XCB_ATOM_NONE || manager_ == XCB_ATOM_NONE) {
            std::fprintf(stderr, "tray_announcer: the atoms cannot be made\n");
            return false;
        }
        return true;
    }

    xcb_window_t windowNamed(const char* text) const {
        return std::strcmp(text, "root") == 0
                   ? root_
                   : static_cast<xcb_window_t>(std::strtoul(text, nullptr, 0));
    }

    void announce(xcb_window_t named) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = root_;
        message.type = manager_;
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = selection_;
        message.data.data32[2] = named;
        xcb_send_event(connection_.get(), 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_.get());
    }

    bool claim(xcb_window_t owner) {
        xcb_set_selection_owner(connection_.get(), owner, selection_, XCB_CURRENT_TIME);
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            connection_.get(), xcb_get_selection_owner(connection_.get(), selection_), nullptr);
        const bool owned = reply != nullptr && reply->owner == owner;
        std::free(reply);
        if (!owned) {
            std::fprintf(stderr, "tray_announcer: window 0x%x did not become the owner\n", owner);
        }
        return owned;
    }

    xcb_window_t makeWindow() {
        const xcb_window_t window = xcb_generate_id(connection_.get());
        xcb_create_window(connection_.get(), XCB_COPY_FROM_PARENT, window, root_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        return window;
    }

    void destroyWindow(xcb_window_t window) {
        xcb_destroy_window(connection_.get(), window);
        xcb_flush(connection_.get());
    }

    // A round trip: every request before it has been handled by the server.
    bool sync() {
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(
            connection_.get(), xcb_get_input_focus(connection_.get()), nullptr);
        const bool answered = reply != nullptr;
        std::free(reply);
        if (!answered) {
            std::fprintf(stderr, "tray_announcer: the X server went away\n");
        }
        return answered;
    }

private:
    xcb_atom_t atomOf(const std::string& name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_.get(),
            xcb_intern_atom(connection_.get(), 0, static_cast<std::uint16_t>(name.size()),
                            name.c_str()),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    int screenNumber_ = 0;
    Connection connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t manager_ = XCB_ATOM_NONE;
};

void pause(long milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void sent(long count) {
    std::printf("sent %ld\n", count);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool announce = mode == "announce" && (argc == 3 || argc == 4);
    const bool claim = mode == "claim" && argc == 4;
    const bool churn = mode == "churn" && argc == 3;
    if (!announce && !claim && !churn) {
        usage();
        return 2;
    }
    const long count = announce ? (argc == 4 ? positive(argv[3]) : 1)
                       : churn  ? positive(argv[2])
                                : 1;
    const long seconds = claim ? positive(argv[3]) : 0;
    if (count == 0 || (claim && seconds == 0)) {
        usage();
        return 2;
    }
    Neighbour neighbour;
    if (!neighbour.connect()) {
        return 1;
    }
    if (churn) {
        for (long i = 0; i < count; ++i) {
            const xcb_window_t tray = neighbour.makeWindow();
            if (!neighbour.claim(tray)) {
                return 1;
            }
            neighbour.announce(tray);
            pause(20);
            neighbour.destroyWindow(tray);
        }
        if (!neighbour.sync()) {
            return 1;
        }
        sent(count);
        return 0;
    }
    const xcb_window_t named =
        std::strcmp(argv[2], "new") == 0 ? neighbour.makeWindow() : neighbour.windowNamed(argv[2]);
    if (claim && !neighbour.claim(named)) {
        return 1;
    }
    for (long i = 0; i < count; ++i) {
        if (i > 0) {
            pause(10);
        }
        neighbour.announce(named);
    }
    if (!neighbour.sync()) {
        return 1;
    }
    sent(count);
    if (claim) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
    return 0;
}
