// Request bytes of every instrument command against hand-written frames.
//
// Each file in tests/data/frames is one case: a command call and the requests
// the instrument must receive for it, byte for byte (a captured frame becomes a
// test by dropping a file there). Lines:
//   # comment
//   number N                      instrument number (default 1)
//   call <command> <arguments>    read-parameter NO | write-parameter NO VALUE CODE
//                                 | write-parameter-raw NO R6:R6:.. CODE | change-number N
//                                 | read-eeprom ADDR COUNT | write-eeprom ADDR COUNT (data 1, 2, ..)
//                                 | measure B:B:.. (the ADC block with its checksum)
//   status S                      the status the call returns
//   request HEX HEX ..            one request as the instrument receives it, in order
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "device_fixture.h"

using namespace kord4;
using namespace kord4::test;

namespace {

struct FrameFile {
    std::string name;
    int number = 1;
    std::vector<std::string> call;
    int32_t status = 0;
    std::vector<std::string> requests;
};

std::vector<uint8_t> ColonBytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ':'))
        bytes.push_back(static_cast<uint8_t>(std::stoul(part, nullptr, 16)));
    return bytes;
}

FrameFile ReadFrameFile(const std::filesystem::path& path)
{
    FrameFile f;
    f.name = path.stem().string();
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::stringstream words(line);
        std::string key;
        words >> key;
        std::string rest;
        std::getline(words, rest);
        rest.erase(0, rest.find_first_not_of(' '));
        if (key == "number") {
            f.number = std::stoi(rest);
        } else if (key == "call") {
            std::stringstream args(rest);
            for (std::string a; args >> a;)
                f.call.push_back(a);
        } else if (key == "status") {
            f.status = std::stoi(rest);
        } else if (key == "request") {
            f.requests.push_back(rest);
        } else {
            ADD_FAILURE() << path << ": unknown line " << line;
        }
    }
    return f;
}

int32_t RunCall(TDevice& dev, const std::vector<std::string>& call)
{
    const std::string& what = call.at(0);
    auto arg = [&](std::size_t i) { return call.at(i); };
    auto num = [&](std::size_t i) { return std::stol(arg(i)); };
    if (what == "read-parameter") {
        ParamRecord rec;
        return dev.ReadParameter(static_cast<uint8_t>(num(1)), rec);
    }
    if (what == "write-parameter") {
        ParamRecord rec;
        rec.Code = std::stod(arg(3));
        rec.Value = MakeReal6(std::stold(arg(2)));
        return dev.WriteParameter(static_cast<uint8_t>(num(1)), rec);
    }
    if (what == "write-parameter-raw") {
        ParamRecord rec;
        rec.Code = std::stod(arg(3));
        auto bytes = ColonBytes(arg(2));
        std::copy(bytes.begin(), bytes.end(), rec.Value.bytes.begin());
        return dev.WriteParameter(static_cast<uint8_t>(num(1)), rec);
    }
    if (what == "change-number")
        return dev.ChangeNumber(static_cast<uint8_t>(num(1)));
    if (what == "read-eeprom") {
        std::vector<uint8_t> buffer(1000);
        uint16_t count = static_cast<uint16_t>(num(2));
        return dev.ReadEEPROM(static_cast<uint16_t>(num(1)), buffer.data(), count);
    }
    if (what == "write-eeprom") {
        std::vector<uint8_t> data(static_cast<std::size_t>(num(2)));
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i + 1);
        return dev.WriteEEPROM(static_cast<uint16_t>(num(1)), data.data(),
                               static_cast<uint16_t>(data.size()));
    }
    if (what == "measure") {
        auto block = ColonBytes(arg(1));
        std::array<int32_t, MaxMeasureSteps> sums{};
        return dev.MeasureExchange(block, block[0], sums);
    }
    ADD_FAILURE() << "unknown call " << what;
    return 0;
}

std::vector<std::filesystem::path> FrameFiles()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(KORD4_TEST_DATA_DIR "/frames"))
        if (entry.path().extension() == ".frames")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

class RequestFrames : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(RequestFrames, InstrumentReceivesTheHandWrittenBytes)
{
    const FrameFile f = ReadFrameFile(GetParam());
    ASSERT_FALSE(f.call.empty()) << "no call in " << GetParam();
    SimulatedDevice link;
    link.sim.SetNumber(static_cast<uint8_t>(f.number));
    link.dev.SetNumber(static_cast<uint8_t>(f.number));

    EXPECT_EQ(RunCall(link.dev, f.call), f.status);

    std::vector<std::string> received;
    for (const auto& r : link.sim.Requests())
        received.push_back(Hex(r));
    EXPECT_EQ(received, f.requests);
    EXPECT_EQ(link.sim.RejectedFrames(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, RequestFrames, ::testing::ValuesIn(FrameFiles()),
                         [](const auto& info) { return info.param.stem().string(); });

}  // namespace
