// zor-remote-sim: a simulated Wii remote driven from standard input, for trying a script
// with a remote or testing one from a shell.
//
//   zor-remote-sim ROOT [ENTRY] [--product HEX] [--every MS] [--no-calibration]
//
// Lays out ENTRY (default hidraw0) under ROOT; run the program with ZOR_HID_ROOT=ROOT.
// Commands, one a line:
//   buttons HEX          the buttons the reports carry (2 = REMOTE_1, 8 = REMOTE_A, ...)
//   accel X Y Z          raw accelerometer bytes
//   dot I X Y [SIZE]     infra-red dot I (0 to 3); "nodot I" hides it
//   report               one report of the current mode
//   raw HEX...           these bytes as one input report
//   every MS             a report every MS milliseconds (0: stop)
//   wait N [MS]          waits until N output reports have come (at most MS, default 10000)
//   outputs              prints every output report received, one a line, in hex
//   vanish               closes the connection and the device
//   quit                 ends (so does the end of standard input)
// Each command answers with one line: "ok", or "error: ..." for a command it cannot do.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "remote_sim.h"

using zor::sim::Bytes;

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: zor-remote-sim ROOT [ENTRY] [--product HEX] [--every MS] [--no-calibration]\n");
        return 2;
    }
    std::string root = argv[1], entry = "hidraw0";
    zor::sim::RemoteOptions options;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--product" && i + 1 < argc)
            options.product = static_cast<uint16_t>(strtoul(argv[++i], nullptr, 16));
        else if (a == "--every" && i + 1 < argc)
            options.report_every_ms = atoi(argv[++i]);
        else if (a == "--no-calibration")
            options.answer_calibration = false;
        else if (a.rfind("--", 0) != 0)
            entry = a;
        else {
            fprintf(stderr, "zor-remote-sim: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    try {
        zor::sim::SimulatedRemote remote(root, entry, options);
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream in(line);
            std::string cmd;
            in >> cmd;
            bool ok = true;
            if (cmd.empty()) continue;
            if (cmd == "buttons") {
                std::string hex;
                in >> hex;
                remote.set_buttons(static_cast<uint16_t>(strtoul(hex.c_str(), nullptr, 16)));
            } else if (cmd == "accel") {
                int x, y, z;
                ok = static_cast<bool>(in >> x >> y >> z);
                if (ok) remote.set_acceleration(static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(z));
            } else if (cmd == "dot") {
                int i, x, y, size = 2;
                ok = static_cast<bool>(in >> i >> x >> y) && i >= 0 && i < 4;
                in >> size;
                if (ok) remote.set_dot(i, x, y, size);
            } else if (cmd == "nodot") {
                int i;
                ok = static_cast<bool>(in >> i) && i >= 0 && i < 4;
                if (ok) remote.hide_dot(i);
            } else if (cmd == "report") {
                ok = remote.report();
            } else if (cmd == "raw") {
                Bytes bytes;
                std::string hex;
                while (in >> hex) bytes.push_back(static_cast<uint8_t>(strtoul(hex.c_str(), nullptr, 16)));
                ok = remote.send_raw(bytes);
            } else if (cmd == "every") {
                int ms;
                ok = static_cast<bool>(in >> ms);
                if (ok) remote.set_report_every(ms);
            } else if (cmd == "wait") {
                size_t n;
                int ms = 10000;
                ok = static_cast<bool>(in >> n);
                in >> ms;
                if (ok) ok = remote.wait_for([n](const std::vector<Bytes>& o) { return o.size() >= n; }, ms);
            } else if (cmd == "outputs") {
                for (const Bytes& b : remote.outputs()) {
                    for (size_t i = 0; i < b.size(); ++i) printf("%s%02x", i ? " " : "", b[i]);
                    printf("\n");
                }
            } else if (cmd == "vanish") {
                remote.vanish();
            } else if (cmd == "quit") {
                printf("ok\n");
                break;
            } else {
                printf("error: unknown command %s\n", cmd.c_str());
                fflush(stdout);
                continue;
            }
            printf(ok ? "ok\n" : "error: %s failed\n", cmd.c_str());
            fflush(stdout);
        }
    } catch (const std::exception& e) {
        fprintf(stderr, "zor-remote-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
