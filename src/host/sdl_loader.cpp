// The window host for the lyn program: loads the SDL module that sits beside the program
// on first use. A run that needs no window then never loads SDL and its fifty libraries,
// which would be most of a short run's time.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/hosts.h"

namespace lyn::host {

namespace {

using CreateHost = Host* (*)(const HostOptions*);
using DisplayAvailable = bool (*)();

struct SdlModule {
    CreateHost create = nullptr;
    DisplayAvailable display_available = nullptr;
    std::string error;
};

std::string module_path() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "liblyn-sdl.so";
    std::string path(exe, static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/') + 1) + "liblyn-sdl.so";
}

const SdlModule& sdl_module() {
    static const SdlModule module = [] {
        SdlModule m;
        const std::string path = module_path();
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = dlerror();
            m.error = e ? e : path;
            return m;
        }
        m.create = reinterpret_cast<CreateHost>(dlsym(handle, "lyn_sdl_create_host"));
        m.display_available = reinterpret_cast<DisplayAvailable>(dlsym(handle, "lyn_sdl_display_available"));
        if (!m.create || !m.display_available) m.error = path + ": not a window host module";
        return m;
    }();
    return module;
}

}  // namespace

std::unique_ptr<Host> create_sdl_host(const HostOptions& options) {
    const SdlModule& m = sdl_module();
    if (!m.create) throw HostError("no window host: " + m.error);
    return std::unique_ptr<Host>(m.create(&options));
}

bool sdl_display_available() {
    // Without a display there is nothing to load SDL for.
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wl || !*wl)) return false;
    const SdlModule& m = sdl_module();
    return m.display_available && m.display_available();
}

}  // namespace lyn::host
