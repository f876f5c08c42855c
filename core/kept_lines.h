// What the opening of a project could not read, kept with the open project: every
// save writes it back as it stood, under whichever name the project is saved, so
// that what the opening told as damage can still be mended by hand.
#pragma once

#include <string>
#include <vector>

namespace kord4 {

struct KeptProjectLines {
    struct Section {
        std::string name;
        std::vector<std::string> lines;  // as they stood, UTF-8
    };
    // Lines before the first section.
    std::vector<std::string> before;
    // Sections no project holds (a damaged name), in file order.
    std::vector<Section> unknown;
    // Lines of the project's own sections that no reader takes: comments, lines
    // that are no key, keys of no known form, records that did not read whole (as
    // comments), sensors of points whose texts were not read.
    std::vector<Section> known;
    // The file existed but could not be read: a save must not replace it with what
    // the opening could not see.
    std::string unreadFile;
};

}  // namespace kord4
