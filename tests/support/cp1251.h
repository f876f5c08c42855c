// Expected texts for the library's Windows-1251 output, written in the tests in
// UTF-8 and converted by iconv, independently of the library's own byte strings.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace kord4::test {

// U+0098 is the byte 0x98, which Windows-1251 leaves undefined, as Windows converts
// it (iconv knows no character there).
inline std::string Cp1251(const std::string& utf8)
{
    const std::string undefined = "\xC2\x98";
    if (const size_t at = utf8.find(undefined); at != std::string::npos)
        return Cp1251(utf8.substr(0, at)) + '\x98' + Cp1251(utf8.substr(at + undefined.size()));
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    std::string in = utf8;
    std::string out(in.size(), '\0');
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t done = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    EXPECT_NE(done, static_cast<size_t>(-1)) << utf8;
    out.resize(out.size() - dstLeft);
    return out;
}

}  // namespace kord4::test
