// kord4-sim: plays the measuring instrument on a pseudo-terminal, so the
// workstation can be pointed at it as at a serial port.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "instrument_sim.h"

using namespace kord4::sim;

namespace {

// Printed on standard output for --help, and on standard error after an option main does not know;
// the option names listed are the ones main compares against.
const char* const Usage =
    "usage: kord4-sim [options]\n"
    "Plays the measuring instrument on a pseudo-terminal and prints its path.\n"
    "  --number N           instrument number (default 1)\n"
    "  --baud N             pace replies at N baud, 10 bits a byte (default 0: no pacing)\n"
    "  --link PATH          also make PATH a symbolic link to the pseudo-terminal\n"
    "  --param NO=VALUE[@CODE]  parameter NO (0..17) with its value and code; repeatable\n"
    "  --sums S0,S1,...     measurement sums of the used steps, in block order\n"
    "  --result-delay MS    wait before the results header of a measurement (default 0)\n"
    "  --fault NAME         inject a fault into every reply: bad-header-checksum,\n"
    "                       bad-data-checksum, other-number, wrong-reply-code,\n"
    "                       nonzero-status, wrong-value-count, short-data,\n"
    "                       truncated-reply, silence, late-reply,\n"
    "                       corrupt-result-data, corrupt-valid-result\n"
    "  --fault-header K     the header a header fault hits (0 first, 1 second)\n"
    "  --fault-every N      the fault hits only every Nth reply (default 1: each)\n"
    "  --late-ms MS         delay of a late reply (default 3000)\n"
    "  --verbose            log requests and replies on standard error, in hex\n"
    "Stops on SIGINT or SIGTERM.\n";

// An instrument fresh from calibration: nominal references, the internal
// temperature switched off (parameter 16), serial number 12345.
void NominalParameters(InstrumentSimulator& sim)
{
    // One value per DeviceFloat parameter 0..15, in index order; entries 9 to 14 start at zero.
    const long double values[16] = {15.0L, 150.0L, 1000.0L, 100.0L, 2500.0L, 2500.0L, 100.0L, 1000.0L,
                                    2500.0L, 0, 0, 0, 0, 0, 0, 2500.0L};
    // The loop stops before 16 because parameters 16 and 17 are stored in other forms (a byte and
    // 24 bits), so they are set on their own below.
    for (uint8_t no = 0; no < 16; ++no)
        sim.SetParameter(no, 0, values[no]);
    sim.SetParameter(16, 0, 1);
    // 12345 fits easily in parameter 17's 24 bits, whose largest value is 16777215.
    sim.SetParameter(17, 0, 12345);
}

// Accepts only a whole decimal text with nothing after it and within [low, high]: "12" passes,
// while "12x", "" and an out-of-range "99999999999999999999" fail; out holds whatever strtoll
// produced even on failure, so it may be used only when this returns true.
bool ParseNumber(const char* text, long long low, long long high, long long& out)
{
    char* end = nullptr;
    // strtoll sets errno only when the number overflows, so errno is cleared first; otherwise a
    // value left in errno by earlier code would reject a good number.
    errno = 0;
    out = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the simulator's thread starts, so only sigwait sees them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        // Construction opens the pseudo-terminal and starts the answering thread; a failure throws
        // std::runtime_error, which the catch below turns into exit status 1.
        InstrumentSimulator sim;
        // The calibrated defaults go in before the options are read, so each --param overwrites
        // only its own entry.
        NominalParameters(sim);
        std::string link;
        Fault fault = Fault::None;
        int faultHeader = -1;
        int faultEvery = 1;
        for (int i = 1; i < argc; ++i) {
            std::string option = argv[i];
            // Takes the next argument as the option's value and advances i past it; when none is
            // left, the program ends at once with status 2.
            auto value = [&]() -> const char* {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "kord4-sim: %s needs a value\n", option.c_str());
                    std::exit(2);
                }
                return argv[++i];
            };
            long long n = 0;
            if (option == "--help" || option == "-h") {
                std::fputs(Usage, stdout);
                return 0;
            } else if (option == "--number" && ParseNumber(value(), 0, 255, n)) {
                sim.SetNumber(static_cast<uint8_t>(n));
            } else if (option == "--baud" && ParseNumber(value(), 0, 1000000, n)) {
                sim.SetPacing(static_cast<uint32_t>(n));
            } else if (option == "--link") {
                link = value();
            } else if (option == "--result-delay" && ParseNumber(value(), 0, 3600000, n)) {
                sim.SetResultDelay(std::chrono::milliseconds(n));
            } else if (option == "--late-ms" && ParseNumber(value(), 0, 3600000, n)) {
                sim.SetLateDelay(std::chrono::milliseconds(n));
            } else if (option == "--fault") {
                if (!ParseFault(value(), fault)) {
                    // argv[i] is the rejected fault name, because value() has already advanced i
                    // to it.
                    std::fprintf(stderr, "kord4-sim: unknown fault %s\n", argv[i]);
                    return 2;
                }
            } else if (option == "--fault-header" && ParseNumber(value(), 0, 1, n)) {
                // Only collected here; the fault and its header are applied together after the
                // loop, so the order of --fault and --fault-header does not matter.
                faultHeader = static_cast<int>(n);
            } else if (option == "--fault-every" && ParseNumber(value(), 1, 1000000, n)) {
                faultEvery = static_cast<int>(n);
            } else if (option == "--param") {
                std::string text = value();
                auto eq = text.find('=');
                auto at = text.find('@');
                long long no = 0;
                char* end = nullptr;
                // For "3=100.5@7", eq is 1 and at is 7, and the parameter number is read from "3".
                if (eq == std::string::npos || !ParseNumber(text.substr(0, eq).c_str(), 0, 17, no)) {
                    std::fprintf(stderr, "kord4-sim: bad --param %s\n", text.c_str());
                    return 2;
                }
                // The value lies between '=' and '@', or runs to the end when there is no '@': for
                // "3=100.5@7", substr(2, 5) gives "100.5".
                std::string number = text.substr(eq + 1, at == std::string::npos ? std::string::npos : at - eq - 1);
                long double v = std::strtold(number.c_str(), &end);
                // Without "@CODE", the parameter is stored with code 0.
                long long code = 0;
                // Rejects an empty value ("3=@7") and anything strtold did not consume ("3=1.5x").
                if (end == number.c_str() || *end != '\0' ||
                    (at != std::string::npos &&
                     !ParseNumber(text.substr(at + 1).c_str(), INT32_MIN, INT32_MAX, code))) {
                    std::fprintf(stderr, "kord4-sim: bad --param %s\n", text.c_str());
                    return 2;
                }
                sim.SetParameter(static_cast<uint8_t>(no), static_cast<int32_t>(code), v);
            } else if (option == "--sums") {
                std::vector<int32_t> sums;
                std::string text = value();
                std::size_t start = 0;
                // Using <= lets the piece after a trailing comma be parsed: in "1,2," that last
                // piece is empty and is rejected, as is an empty argument, while "5,-3" gives 5
                // and -3.
                while (start <= text.size()) {
                    auto comma = text.find(',', start);
                    if (comma == std::string::npos)
                        comma = text.size();
                    if (!ParseNumber(text.substr(start, comma - start).c_str(), INT32_MIN, INT32_MAX, n)) {
                        std::fprintf(stderr, "kord4-sim: bad --sums %s\n", text.c_str());
                        return 2;
                    }
                    sums.push_back(static_cast<int32_t>(n));
                    start = comma + 1;
                }
                // Replaces the standing list; sums beyond its end are 0 in the replies.
                sim.SetStepSums(sums);
            } else if (option == "--verbose") {
                sim.SetLog([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
            } else {
                std::fprintf(stderr, "kord4-sim: bad option %s\n%s", option.c_str(), Usage);
                return 2;
            }
        }
        // Applied once after all options: with no --fault options this is Fault::None with header
        // -1, and every reply is hit (1).
        sim.SetFault(fault, faultHeader);
        sim.SetFaultEvery(faultEvery);
        // The message reports errno as it stands after the failed MakeLink.
        if (!link.empty() && !sim.MakeLink(link)) {
            std::fprintf(stderr, "kord4-sim: cannot make the link %s: %s\n", link.c_str(),
                         std::strerror(errno));
            return 1;
        }
        // The path is flushed at once, because standard output going to a pipe is fully buffered
        // and a script waiting for the path would otherwise not get it.
        std::printf("%s\n", sim.PortName().c_str());
        std::fflush(stdout);
        int received = 0;
        // Blocks until SIGINT or SIGTERM arrives; leaving the try block then destroys the
        // simulator, which removes the link, and main returns 0.
        sigwait(&signals, &received);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kord4-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
