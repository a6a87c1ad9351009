#include "ui/Display.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace ui {
namespace {

// The probe's connection, held open until the platform plugin has made its own: an X
// server that resets when its last client leaves (Xvfb, a bare xinit) would otherwise be
// restarting just when the plugin connects, and the plugin aborts on a failed connect.
struct Probe {
    void* library = nullptr;
    void* connection = nullptr;
    void (*disconnect)(void*) = nullptr;
};

Probe& probe() {
    static Probe held;
    return held;
}

// Connects to the X server as the platform plugin would, through libxcb (loaded at run
// time, so that nothing of X is needed to build or to run silently).
bool xServerAccepts(const char* display) {
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xcb == nullptr) {
        return false;
    }
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    if (connect == nullptr || hasError == nullptr || disconnect == nullptr) {
        dlclose(xcb);
        return false;
    }
    void* connection = connect(display, nullptr);
    if (connection == nullptr || hasError(connection) != 0) {
        if (connection != nullptr) {
            disconnect(connection);
        }
        dlclose(xcb);
        return false;
    }
    releaseDisplayProbe();
    probe() = Probe{xcb, connection, disconnect};
    return true;
}

bool waylandSocketExists(const char* name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string socketPath = name;
    if (socketPath.empty() || socketPath.front() != '/') {
        if (runtime == nullptr) {
            return false;
        }
        socketPath = std::string(runtime) + "/" + socketPath;
    }
    struct stat info {};
    return stat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

void releaseDisplayProbe() {
    Probe& held = probe();
    if (held.connection != nullptr) {
        held.disconnect(held.connection);
    }
    if (held.library != nullptr) {
        dlclose(held.library);
    }
    held = Probe{};
}

bool hasUsableDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string chosen = platform != nullptr ? platform : "";
    const std::string plugin = chosen.substr(0, chosen.find(':'));
    if (!plugin.empty() && plugin != "xcb" && plugin != "wayland") {
        return true;  // offscreen, minimal, vnc, ... need no server
    }
    const char* display = std::getenv("DISPLAY");
    if (plugin != "wayland" && display != nullptr && display[0] != '\0' && xServerAccepts(display)) {
        return true;
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return plugin != "xcb" && wayland != nullptr && wayland[0] != '\0' && waylandSocketExists(wayland);
}

}  // namespace ui
