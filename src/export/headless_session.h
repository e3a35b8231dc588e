// The session of a program without a window or sound: the command-line tool, the tests,
// the benchmarks and the fuzz targets. It starts every layer up to the export (the device
// objects' list, document, script, operators, music) from the bottom up and stops them
// from the top down, so that a compiled row's code goes back to the script machine while
// the machine exists and every object made on a device goes before the device does.
#pragma once

namespace gfx { class Device; }

void headless_session_start();
void headless_session_stop();

// The session for as long as it lives; with a device, the renderer draws on it until then
// (the device must outlive the session).
class HeadlessSession {
public:
    HeadlessSession();
    explicit HeadlessSession(gfx::Device& device);
    ~HeadlessSession();
    HeadlessSession(const HeadlessSession&) = delete;
    HeadlessSession& operator=(const HeadlessSession&) = delete;
};
