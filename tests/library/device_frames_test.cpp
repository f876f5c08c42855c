// Every instrument command against hand-written frames, one test per file in
// tests/data/frames (a captured frame becomes a test by dropping a file there).
//
// A ".frames" file is a command call and the requests the instrument must
// receive for it, byte for byte, run against the simulator:
//   # comment
//   number N                      instrument number (default 1)
//   call <command> <arguments>    read-parameter NO | write-parameter NO VALUE CODE
//                                 | write-parameter-raw NO R6:R6:.. CODE | change-number N
//                                 | read-eeprom ADDR COUNT | write-eeprom ADDR COUNT (data 1, 2, ..)
//                                 | measure B:B:.. (the ADC block with its checksum)
//   status S                      the status the call returns
//   request HEX HEX ..            one request as the instrument receives it, in order
//
// A ".reply" file is a reply as it comes off the line, decoded without a port
// exactly as the exchange decodes it:
//   number N                      the number the request went to (default 1)
//   call <command> <arguments>    read-parameter NO | write | read-eeprom COUNT
//                                 | measure STEPS (the used-step count)
//   reply HEX HEX ..              bytes in the order they arrive (lines are joined)
//   status S                      what decoding the reply gives
//   record CODE VALUE             read-parameter: the record delivered
//   bytes HEX ..                  read-eeprom: the bytes delivered
//   sums S ..                     measure: the sums delivered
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
    std::vector<uint8_t> reply;
    std::vector<std::string> delivered;  // the words after record, bytes or sums
};

std::vector<uint8_t> HexBytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::stringstream in(text);
    for (std::string part; in >> part;)
        bytes.push_back(static_cast<uint8_t>(std::stoul(part, nullptr, 16)));
    return bytes;
}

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
        } else if (key == "reply") {
            const auto bytes = HexBytes(rest);
            f.reply.insert(f.reply.end(), bytes.begin(), bytes.end());
        } else if (key == "record" || key == "bytes" || key == "sums") {
            std::stringstream args(rest);
            for (std::string a; args >> a;)
                f.delivered.push_back(a);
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

std::vector<std::filesystem::path> FrameFiles(const char* extension)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(KORD4_TEST_DATA_DIR "/frames"))
        if (entry.path().extension() == extension)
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

INSTANTIATE_TEST_SUITE_P(Files, RequestFrames, ::testing::ValuesIn(FrameFiles(".frames")),
                         [](const auto& info) { return info.param.stem().string(); });

// The reply's bytes as the serial layer would hand them over: what runs out
// before a receive is satisfied is a time-out.
ReceiveBytes FromBuffer(const std::vector<uint8_t>& bytes, std::size_t& at)
{
    return [&bytes, &at](uint8_t* buffer, uint16_t& length, uint32_t) {
        const std::size_t n = std::min<std::size_t>(length, bytes.size() - at);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, buffer);
        at += n;
        const bool whole = n == length;
        length = static_cast<uint16_t>(n);
        return whole ? 0 : QX_ERR_TIMEOUT;
    };
}

class ReplyFrames : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(ReplyFrames, DecodeAsTheExchangeDoes)
{
    const FrameFile f = ReadFrameFile(GetParam());
    ASSERT_FALSE(f.call.empty()) << "no call in " << GetParam();
    const std::string& what = f.call[0];
    const int arg = f.call.size() > 1 ? std::stoi(f.call[1]) : 0;
    const ReplyForm form = what == "read-parameter" ? ParameterReadReply
                           : what == "write"        ? WriteReply
                           : what == "read-eeprom"  ? EepromReadReply
                                                    : MeasureReply;
    ASSERT_TRUE(what == "read-parameter" || what == "write" || what == "read-eeprom" ||
                what == "measure")
        << "unknown call " << what;

    std::size_t at = 0;
    ReplyReader reader(form, static_cast<uint8_t>(f.number), {2000, 60000}, FromBuffer(f.reply, at));
    std::array<uint8_t, FrameLength> rx{};
    std::vector<uint8_t> data;
    int32_t status = reader.Read(rx, data);

    std::vector<std::string> delivered;
    if (status == 0 && what == "read-parameter") {
        ParamRecord rec;
        status = DecodeParameterBlock(static_cast<uint8_t>(arg), data, rec);
        if (status == 0) {
            std::ostringstream value;
            value << static_cast<double>(FromReal6(rec.Value));
            delivered = {std::to_string(static_cast<int64_t>(double(rec.Code))), value.str()};
        }
    } else if (status == 0 && what == "write") {
        status = DecodeStatusBlock(data);
    } else if (status == 0 && what == "read-eeprom") {
        std::vector<uint8_t> out(static_cast<std::size_t>(arg), 0xEE);
        status = DecodeEepromBlock(data, out);
        if (status == 0) {
            std::stringstream words(Hex(out));
            for (std::string b; words >> b;)
                delivered.push_back(b);
        }
    } else if (status == 0) {
        std::array<int32_t, MaxMeasureSteps> sums{};
        status = DecodeMeasurementBlock(data, static_cast<uint8_t>(arg), sums);
        if (status == 0) {
            for (int k = 0; k < arg; ++k)
                delivered.push_back(std::to_string(sums[static_cast<std::size_t>(k)]));
        }
    }
    EXPECT_EQ(status, f.status);
    EXPECT_EQ(delivered, f.delivered);
    if (status == 0) {
        EXPECT_EQ(at, f.reply.size()) << "a decoded reply is read to its last byte";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReplyFrames, ::testing::ValuesIn(FrameFiles(".reply")),
                         [](const auto& info) { return info.param.stem().string(); });

}  // namespace
