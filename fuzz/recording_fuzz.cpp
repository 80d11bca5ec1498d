// Arbitrary bytes as a recorded session: the reader must refuse them with a
// message or read them; what it reads is written and read back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "machine/session_recording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lyn::machine;
    SessionRecording rec;
    try {
        rec = parse_recording(std::string_view(reinterpret_cast<const char*>(data), size), "FUZZ");
    } catch (const RecordingError&) {
        return 0;
    }
    static const std::string path = "/tmp/lyn-recording-fuzz-" + std::to_string(::getpid());
    {
        RecordingWriter writer(path, rec.start_ms, rec.args, rec.files);
        for (const auto& e : rec.events) writer.write(e);
        writer.close();
    }
    SessionRecording again = read_recording(path);
    if (again.start_ms != rec.start_ms || again.args != rec.args || again.files != rec.files ||
        again.events.size() != rec.events.size())
        __builtin_trap();
    return 0;
}
