// What the Wii remote tests share: a HID root with simulated remotes in it, the script
// snippets that wait for a remote, and the bytes of the reports the program sends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "common/harness.h"
#include "remote_sim.h"

namespace zor::test {

using sim::Bytes;

// A HID root for the length of a test, named by ZOR_HID_ROOT.
class HidRoot {
public:
    HidRoot() { setenv("ZOR_HID_ROOT", dir_.path().c_str(), 1); }
    ~HidRoot() {
        remotes_.clear();
        unsetenv("ZOR_HID_ROOT");
    }
    const std::string& path() const { return dir_.path(); }
    sim::SimulatedRemote& add(const std::string& entry, sim::RemoteOptions options = {}) {
        remotes_.push_back(std::make_unique<sim::SimulatedRemote>(dir_.path(), entry, options));
        return *remotes_.back();
    }

private:
    TempDir dir_;
    std::vector<std::unique_ptr<sim::SimulatedRemote>> remotes_;
};

// Waits (at most tries times 5 ms, 4 s by default) until the condition tags hold; `w`
// counts the tries.
inline std::string wait_until(const std::string& condition, int tries = 800) {
    return "<LD w, 0><WHILE><NOT>" + condition + "<AND><IFS w, " + std::to_string(tries) +
           ">{ <INC w><DELAY 0.005> }";
}
inline std::string wait_for_button(const std::string& button, int remote = 0) {
    return wait_until("<IF_IS_PRESSED_REMOTE " + button + ", " + std::to_string(remote) + ">");
}

// The 22 bytes the standard transport writes for a report.
inline Bytes padded(Bytes b) {
    b.resize(22, 0);
    return b;
}

// The reports that discovery and camera set-up send to a remote, as they come out.
inline std::vector<Bytes> setup_reports(bool standard = true) {
    std::vector<Bytes> r = {
        {0x12, 0x00, 0x31},
        {0x11, 0x00},
        {0x17, 0x00, 0x00, 0x00, 0x16, 0x00, 0x07},
        {0x13, 0x04},
        {0x1A, 0x04},
        {0x16, 0x04, 0xB0, 0x00, 0x30, 1, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x16, 0x04, 0xB0, 0x00, 0x00, 9, 0x02, 0x00, 0x00, 0x71, 0x01, 0x00, 0xAA, 0x00, 0x64,
         0, 0, 0, 0, 0, 0, 0},
        {0x16, 0x04, 0xB0, 0x00, 0x1A, 2, 0x63, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x16, 0x04, 0xB0, 0x00, 0x33, 1, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x12, 0x00, 0x33},
    };
    if (standard)
        for (Bytes& b : r) b = padded(b);
    return r;
}

// The outputs after the set-up reports (which must be there, unchanged).
inline std::vector<Bytes> after_setup(const std::vector<Bytes>& outputs, bool standard = true) {
    std::vector<Bytes> setup = setup_reports(standard);
    EXPECT_GE(outputs.size(), setup.size());
    if (outputs.size() < setup.size()) return {};
    EXPECT_EQ(std::vector<Bytes>(outputs.begin(), outputs.begin() + setup.size()), setup);
    return std::vector<Bytes>(outputs.begin() + setup.size(), outputs.end());
}

}  // namespace zor::test
